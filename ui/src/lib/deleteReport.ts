import type { DeleteFailure, DeleteReport } from "../bridge/types";
import { countOf, formatSize } from "./format";

/**
 * The failures of a delete split by what they mean to the user: items left in place, and items
 * that were no longer there when the delete reached them (nothing was left of those).
 */
export function splitFailures(report: DeleteReport): { left: DeleteFailure[]; gone: DeleteFailure[] } {
  const left: DeleteFailure[] = [];
  const gone: DeleteFailure[] = [];
  for (const failure of report.failures) (failure.reason === "notFound" ? gone : left).push(failure);
  return { left, gone };
}

/** "1 item was already gone", "2 items were already gone". */
export function alreadyGoneText(count: number): string {
  return `${countOf(count, "item")} ${count === 1 ? "was" : "were"} already gone`;
}

/** What a delete that left nothing in place freed, naming the items that were already gone. */
export function freedText(report: DeleteReport): string {
  const gone = splitFailures(report).gone.length;
  const freed = `Freed ${formatSize(report.bytesFreed)}`;
  return gone > 0 ? `${freed}; ${alreadyGoneText(gone)}` : freed;
}
