import type { DupSelection, DupeFile, DupeGroup, DupeProgress, DupeResult, DupeStage } from "../../bridge/types";
import { formatCount } from "../../lib/format";

export const DUPE_STAGE_LABELS: Record<DupeStage, string> = {
  listing: "Listing files",
  grouping: "Grouping by size",
  quickHash: "Comparing file starts and ends",
  fullHash: "Comparing full contents",
  done: "Done",
};

/** The ticked copies: keys "<group id>:<index in the group's files>", in the order ticked. */
export type DupeSelectionSet = ReadonlySet<string>;

export const dupeKey = (group: number, index: number) => `${group}:${index}`;

const groupOfKey = (key: string) => Number(key.slice(0, key.indexOf(":")));

function tickedInGroup(selected: DupeSelectionSet, group: number): number {
  const prefix = `${group}:`;
  let count = 0;
  for (const key of selected) if (key.startsWith(prefix)) count += 1;
  return count;
}

/**
 * Ticks or unticks one copy by hand. Returns null when the tick is refused because it would
 * leave the group without a copy to keep.
 */
export function toggleCopy(selected: DupeSelectionSet, group: DupeGroup, index: number): Set<string> | null {
  const key = dupeKey(group.id, index);
  const next = new Set(selected);
  if (next.delete(key)) return next;
  if (tickedInGroup(selected, group.id) + 1 >= group.files.length) return null;
  next.add(key);
  return next;
}

/**
 * A fresh selection that keeps the oldest (or newest) copy of every group, shown or not, and
 * ticks every other copy that is not in a Critical folder. Undated copies count as time 0;
 * ties keep list order, so the oldest is the earliest listed and the newest the latest listed.
 */
export function keepOnePerGroup(result: DupeResult, keep: "oldest" | "newest"): Set<string> {
  const selected = new Set<string>();
  for (const group of result.groups) {
    const kept = keptCopy(group.files, keep);
    group.files.forEach((file, index) => {
      if (index !== kept && file.rating !== "critical") selected.add(dupeKey(group.id, index));
    });
  }
  return selected;
}

/** The position of the copy to keep: the first of the oldest, or the last of the newest. */
function keptCopy(files: readonly DupeFile[], keep: "oldest" | "newest"): number {
  let kept = -1;
  let keptTime = 0;
  files.forEach((file, index) => {
    const time = file.modified ?? 0;
    if (kept < 0 || (keep === "oldest" ? time < keptTime : time >= keptTime)) {
      kept = index;
      keptTime = time;
    }
  });
  return kept;
}

const NONE: ReadonlySet<number> = new Set();

/**
 * The ticked copies as the view holds them: the keys in tick order, and the same ticks by group
 * for the cards. A group's set keeps its identity until that group's own ticks change, so that
 * a tick redraws one card and the count, not the list.
 */
export interface Ticks {
  selected: DupeSelectionSet;
  byGroup: ReadonlyMap<number, ReadonlySet<number>>;
}

export const NO_TICKS: Ticks = { selected: new Set(), byGroup: new Map() };

/** The ticked positions of one group's copies. */
export function ticksOfGroup(ticks: Ticks, group: number): ReadonlySet<number> {
  return ticks.byGroup.get(group) ?? NONE;
}

/** Ticks made from a whole selection (a fresh one, or "Keep oldest/newest"). */
export function ticksOf(selected: DupeSelectionSet): Ticks {
  const byGroup = new Map<number, Set<number>>();
  for (const key of selected) {
    const group = groupOfKey(key);
    let positions = byGroup.get(group);
    if (!positions) byGroup.set(group, (positions = new Set()));
    positions.add(Number(key.slice(key.indexOf(":") + 1)));
  }
  return { selected, byGroup };
}

/**
 * A hand tick or untick of one copy (see `toggleCopy`): only that group's entry changes. Null
 * when the tick is refused.
 */
export function toggleTick(ticks: Ticks, group: DupeGroup, index: number): Ticks | null {
  const selected = toggleCopy(ticks.selected, group, index);
  if (!selected) return null;
  const positions = new Set(ticksOfGroup(ticks, group.id));
  if (!positions.delete(index)) positions.add(index);
  const byGroup = new Map(ticks.byGroup);
  if (positions.size > 0) byGroup.set(group.id, positions);
  else byGroup.delete(group.id);
  return { selected, byGroup };
}

/** Bytes the ticked copies take: each ticked copy counts its group's size once. */
export function selectedBytes(selected: DupeSelectionSet, result: DupeResult | null): number {
  if (!result) return 0;
  const sizes = new Map(result.groups.map((g) => [g.id, g.bytes]));
  let total = 0;
  for (const key of selected) total += sizes.get(groupOfKey(key)) ?? 0;
  return total;
}

export function toSelections(selected: DupeSelectionSet): DupSelection[] {
  return [...selected].map((key) => {
    const [group, index] = key.split(":").map(Number);
    return { group, index };
  });
}

/** The stage text and counter of the progress panel. */
export function progressText(progress: DupeProgress | null): { stage: string; counter: string } {
  if (!progress) return { stage: "Starting…", counter: "" };
  const counter =
    progress.total > 0 ? `${formatCount(progress.done)} / ${formatCount(progress.total)}` : formatCount(progress.done);
  return { stage: DUPE_STAGE_LABELS[progress.stage], counter };
}
