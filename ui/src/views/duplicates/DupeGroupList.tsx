import { memo, useRef, useState } from "react";
import type { DupeGroup } from "../../bridge/types";
import { DupeGroupCard, sameCard, type CardProps } from "./DupeGroupCard";
import { NearWatcher, useNearViewport } from "./nearViewport";
import { ticksOfGroup } from "./selection";

/** Cards drawn before the list has been measured: about what the first screen shows. */
const DRAWN_AT_ONCE = 12;
/** How far outside the visible part of the list cards are already drawn. */
const DRAW_AHEAD = "800px 0px";
/** Cards drawn on either side of the one that takes the keyboard focus. */
const DRAWN_AROUND_FOCUS = 3;

/**
 * The scrolling list of group cards. Hundreds of cards with a checkbox per copy take seconds to
 * draw and to update, so only the cards near the visible part are real; the others stand in as
 * empty boxes of the same height and turn real as they come near.
 */
export function DupeGroupList({
  groups,
  ticks,
  onToggle,
}: {
  groups: readonly DupeGroup[];
  ticks: Map<number, Set<number>>;
  onToggle: CardProps["onToggle"];
}) {
  const [watcher] = useState(() => new NearWatcher(DRAW_AHEAD));
  return (
    <div
      ref={watcher.attach}
      className="scroll-thin flex min-h-0 flex-1 flex-col gap-2 overflow-auto"
      onFocus={(e) => watcher.bringNear(e.target, DRAWN_AROUND_FOCUS)}
    >
      {groups.map((group, position) => (
        <LazyGroupCard
          key={group.id}
          group={group}
          ticked={ticksOfGroup(ticks, group.id)}
          onToggle={onToggle}
          watcher={watcher}
          drawAtOnce={position < DRAWN_AT_ONCE}
        />
      ))}
    </div>
  );
}

type LazyCardProps = CardProps & { watcher: NearWatcher; drawAtOnce: boolean };

const LazyGroupCard = memo(
  function LazyGroupCard({ group, ticked, onToggle, watcher, drawAtOnce }: LazyCardProps) {
    const ref = useRef<HTMLDivElement>(null);
    const { near, height } = useNearViewport(ref, watcher, drawAtOnce);
    return (
      <div ref={ref} className="shrink-0">
        {near ? (
          <DupeGroupCard group={group} ticked={ticked} onToggle={onToggle} />
        ) : (
          <div
            aria-hidden="true"
            className="rounded-xl bg-default/30"
            style={{ height: height ?? estimatedHeight(group.files.length) }}
          />
        )}
      </div>
    );
  },
  (a, b) => a.watcher === b.watcher && a.drawAtOnce === b.drawAtOnce && sameCard(a, b),
);

/** A card's height before it was ever drawn: padding and head (2.5rem), then 1.75rem per copy. */
function estimatedHeight(copies: number): string {
  return `${2.5 + 1.75 * copies}rem`;
}
