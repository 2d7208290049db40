import { Checkbox } from "@heroui/react";
import { memo, useMemo } from "react";
import type { DupeFile, DupeGroup } from "../../bridge/types";
import { RatingChip } from "../../components/RatingChip";
import { baseName, formatDate, formatSize } from "../../lib/format";
import { relativeToRoot } from "../../lib/relativeToRoot";
import type { StoreHook } from "../../stores/createStore";
import { CopyPath, copyPathParts, type CopyPathParts } from "./CopyPath";
import { ticksOfGroup, type Ticks } from "./selection";

/**
 * One group of identical files: its name and size, then one tickable row per copy. The card
 * reads its own group's ticks, so it re-renders only when they change, which keeps a tick quick
 * among hundreds of cards.
 */
export const DupeGroupCard = memo(function DupeGroupCard({ group, root, useTicks, onToggle }: CardProps) {
  const ticked = useTicks((s) => ticksOfGroup(s, group.id));
  const first = group.files[0];
  // Each copy shows its path inside the searched folder, split where it parts from the others.
  const parts = useMemo(() => copyPathParts(group.files.map((file) => relativeToRoot(file.path, root))), [group, root]);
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
            parts={parts[index]}
            groupId={group.id}
            index={index}
            ticked={ticked.has(index)}
            onToggle={onToggle}
          />
        ))}
      </ul>
    </div>
  );
});

export type CardProps = {
  group: DupeGroup;
  /** The searched folder: copies show their paths inside it. */
  root: string;
  useTicks: StoreHook<Ticks>;
  onToggle: (group: number, index: number) => void;
};

/** One copy; it re-renders only when its own tick changes (dates are slow to format). */
const CopyRow = memo(function CopyRow({
  file,
  parts,
  groupId,
  index,
  ticked,
  onToggle,
}: {
  file: DupeFile;
  parts: CopyPathParts;
  groupId: number;
  index: number;
  ticked: boolean;
  onToggle: CardProps["onToggle"];
}) {
  return (
    <li className="flex items-center gap-3 rounded-lg px-1 py-1 text-sm">
      <Checkbox
        variant="secondary"
        aria-label={`Delete ${file.path}`}
        isSelected={ticked}
        isDisabled={file.rating === "critical"}
        onChange={() => onToggle(groupId, index)}
      >
        <Checkbox.Content>
          <Checkbox.Control>
            <Checkbox.Indicator />
          </Checkbox.Control>
        </Checkbox.Content>
      </Checkbox>
      <CopyPath path={file.path} parts={parts} className="selectable flex-1 font-mono text-xs" />
      <span className="tabular hidden min-w-36 shrink-0 text-right text-xs whitespace-nowrap text-muted md:block">{formatDate(file.modified)}</span>
      <RatingChip rating={file.rating} />
    </li>
  );
});
