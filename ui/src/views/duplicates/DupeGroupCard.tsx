import { Checkbox } from "@heroui/react";
import type { DupeFile, DupeGroup } from "../../bridge/types";
import { RatingChip } from "../../components/RatingChip";
import { baseName, formatDate, formatSize } from "../../lib/format";
import { dupeKey, type DupeSelectionSet } from "./selection";

/** One group of identical files: its name and size, then one tickable row per copy. */
export function DupeGroupCard({
  group,
  selected,
  onToggle,
}: {
  group: DupeGroup;
  selected: DupeSelectionSet;
  onToggle: (group: number, index: number) => void;
}) {
  const first = group.files[0];
  return (
    <div className="rounded-xl bg-default/30 p-2">
      <div className="mb-1 flex items-center justify-between gap-3 px-1 text-sm">
        <span className="min-w-0 truncate font-medium">{first ? baseName(first.path) : ""}</span>
        <span className="tabular shrink-0 text-xs text-muted">
          {group.files.length} × {formatSize(group.bytes)}
        </span>
      </div>
      <ul className="flex flex-col">
        {group.files.map((file, index) => (
          <CopyRow
            key={`${index}:${file.path}`}
            file={file}
            ticked={selected.has(dupeKey(group.id, index))}
            onToggle={() => onToggle(group.id, index)}
          />
        ))}
      </ul>
    </div>
  );
}

function CopyRow({ file, ticked, onToggle }: { file: DupeFile; ticked: boolean; onToggle: () => void }) {
  return (
    <li className="flex items-center gap-3 rounded-lg px-1 py-1 text-sm">
      <Checkbox
        aria-label={`Delete ${file.path}`}
        isSelected={ticked}
        isDisabled={file.rating === "critical"}
        onChange={onToggle}
      >
        <Checkbox.Content>
          <Checkbox.Control>
            <Checkbox.Indicator />
          </Checkbox.Control>
        </Checkbox.Content>
      </Checkbox>
      <span className="selectable min-w-0 flex-1 truncate font-mono text-xs" title={file.path}>
        {file.path}
      </span>
      <span className="tabular hidden w-36 shrink-0 text-xs text-muted md:block">{formatDate(file.modified)}</span>
      <RatingChip rating={file.rating} />
    </li>
  );
}
