import { Button, ToggleButton, ToggleButtonGroup } from "@heroui/react";
import type { SortKey } from "../../../bridge/types";
import { useScanStore } from "../../../stores/scanStore";

const SEGMENTS: { key: SortKey; label: string }[] = [
  { key: "size", label: "Size" },
  { key: "name", label: "Name" },
  { key: "rating", label: "Rating" },
];

export function SortControl() {
  const sort = useScanStore((s) => s.sort);
  const dir = useScanStore((s) => s.dir);
  const setSort = useScanStore((s) => s.setSort);
  const descending = dir === "desc";

  return (
    <div className="flex items-center gap-2">
      <span className="text-xs text-muted">Sort</span>
      <ToggleButtonGroup
        aria-label="Sort by"
        size="sm"
        selectionMode="single"
        disallowEmptySelection
        selectedKeys={new Set([sort])}
        onSelectionChange={(keys) => {
          const [next] = keys;
          // The store picks the direction that suits the key.
          if (next !== undefined && next !== sort) void setSort(next as SortKey);
        }}
      >
        {SEGMENTS.map(({ key, label }, i) => (
          <ToggleButton key={key} id={key}>
            {i > 0 && <ToggleButtonGroup.Separator />}
            {label}
          </ToggleButton>
        ))}
      </ToggleButtonGroup>
      <Button
        size="sm"
        variant="ghost"
        aria-label={descending ? "Descending" : "Ascending"}
        onPress={() => void setSort(sort, descending ? "asc" : "desc")}
      >
        {descending ? "↓" : "↑"}
      </Button>
    </div>
  );
}
