import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useRef } from "react";
import type { DupeGroup } from "../../bridge/types";
import type { StoreHook } from "../../stores/createStore";
import { DupeGroupCard, type CardProps } from "./DupeGroupCard";
import type { Ticks } from "./selection";

/** Space between two cards, in pixels. */
const GAP = 8;
/** Cards drawn beyond each end of the visible part, so Tab and the arrow keys find a next one. */
const OVERSCAN = 4;

/** A card's height before it has been measured: padding and head (40 px), then 28 px per copy. */
function estimatedHeight(copies: number): number {
  return 40 + 28 * copies;
}

/**
 * The scrolling list of group cards. Hundreds of cards with a checkbox per copy take seconds to
 * draw and to update, so only the cards in and near the visible part are drawn; each is measured
 * once drawn, since cards differ in height with their number of copies.
 */
export const DupeGroupList = memo(function DupeGroupList({
  groups,
  root,
  useTicks,
  onToggle,
}: {
  groups: readonly DupeGroup[];
  root: string;
  useTicks: StoreHook<Ticks>;
  onToggle: CardProps["onToggle"];
}) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: groups.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: (index) => estimatedHeight(groups[index].files.length),
    getItemKey: (index) => groups[index].id,
    gap: GAP,
    overscan: OVERSCAN,
  });
  return (
    <div ref={scrollRef} className="scroll-thin min-h-0 flex-1 overflow-auto">
      <div className="relative" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => {
          const group = groups[item.index];
          return (
            <div
              key={item.key}
              data-index={item.index}
              ref={virtualizer.measureElement}
              className="absolute left-0 right-0 top-0"
              style={{ transform: `translateY(${item.start}px)` }}
            >
              <DupeGroupCard group={group} root={root} useTicks={useTicks} onToggle={onToggle} />
            </div>
          );
        })}
      </div>
    </div>
  );
});
