import type { DeleteFailure, DeleteReport } from "../bridge/types";
import { countOf, formatSize } from "./format";

/**
 * The failures of a delete split by what they mean to the user: items left in place, folders
 * kept only because something inside them was left (each such item has its own row already),
 * and items that were no longer there when the delete reached them (nothing was left of those).
 */
export function splitFailures(report: DeleteReport): { left: DeleteFailure[]; kept: DeleteFailure[]; gone: DeleteFailure[] } {
  const left: DeleteFailure[] = [];
  const kept: DeleteFailure[] = [];
  const gone: DeleteFailure[] = [];
  for (const failure of report.failures) {
    if (failure.reason === "notFound") gone.push(failure);
    else if (failure.reason === "notEmpty") kept.push(failure);
    else left.push(failure);
  }
  return { left, kept, gone };
}

/** "1 item was already gone", "2 items were already gone". */
export function alreadyGoneText(count: number): string {
  return `${countOf(count, "item")} ${count === 1 ? "was" : "were"} already gone`;
}

/** "2 folders kept": the folders that stayed because of what was left inside them. */
export function keptText(count: number): string {
  return `${countOf(count, "folder")} kept`;
}

/** What a delete that left nothing in place freed, naming the items that were already gone. */
export function freedText(report: DeleteReport): string {
  const gone = splitFailures(report).gone.length;
  const freed = `Freed ${formatSize(report.bytesFreed)}`;
  return gone > 0 ? `${freed}; ${alreadyGoneText(gone)}` : freed;
}

/**
 * What a delete freed and what it left, counted as the failures dialog lists them: "Freed 8.2 KB;
 * 1 item skipped, 2 folders kept". Null when it left nothing in place.
 */
export function skippedText(report: DeleteReport): string | null {
  const { left, kept } = splitFailures(report);
  if (left.length === 0 && kept.length === 0) return null;
  const parts = [left.length > 0 && `${countOf(left.length, "item")} skipped`, kept.length > 0 && keptText(kept.length)];
  return `Freed ${formatSize(report.bytesFreed)}; ${parts.filter(Boolean).join(", ")}`;
}
