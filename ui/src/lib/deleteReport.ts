import type { DeleteFailure, DeleteReport } from "../bridge/types";
import { countOf, formatSize } from "./format";

/** The rows of a delete's report by what they mean to the user. */
export interface ReportParts {
  /** Items that could not be deleted. */
  failed: DeleteFailure[];
  /** Items kept on purpose: not shown as they are now (not listed, not readable, another volume, changed since). */
  kept: DeleteFailure[];
  /** Folders kept only because something inside them was left (each such item has its own row already). */
  holding: DeleteFailure[];
  /** Chosen folders a stopped delete did not reach, or did not finish. */
  unfinished: DeleteFailure[];
  /** Items no longer there when the delete reached them: nothing of them was left. */
  gone: DeleteFailure[];
}

/** The rows of a report split as the failures dialog lists them, each in its order. */
export function splitFailures(report: DeleteReport): ReportParts {
  const parts: ReportParts = { failed: [], kept: [], holding: [], unfinished: [], gone: [] };
  for (const failure of report.failures) {
    if (failure.kept === "notReached" || failure.kept === "partlyDeleted") parts.unfinished.push(failure);
    else if (failure.kept) parts.kept.push(failure);
    else if (failure.reason === "notFound") parts.gone.push(failure);
    else if (failure.reason === "notEmpty") parts.holding.push(failure);
    else parts.failed.push(failure);
  }
  return parts;
}

/** Rows that always name a folder: one kept for what it holds, one the scan did not list or read,
 *  or a chosen folder a stopped delete did not finish. */
function namesAFolder(failure: DeleteFailure): boolean {
  return (
    failure.reason === "notEmpty" ||
    failure.kept === "notListed" ||
    failure.kept === "notReadable" ||
    failure.kept === "notReached" ||
    failure.kept === "partlyDeleted"
  );
}

/** "1 item was already gone", "2 items were already gone". */
export function alreadyGoneText(count: number): string {
  return `${countOf(count, "item")} ${count === 1 ? "was" : "were"} already gone`;
}

/** "2 folders kept", "3 items kept": what was kept on purpose and the folders holding what was left. */
export function keptText(parts: Pick<ReportParts, "kept" | "holding">): string | null {
  const rows = [...parts.kept, ...parts.holding];
  if (rows.length === 0) return null;
  return `${countOf(rows.length, rows.every(namesAFolder) ? "folder" : "item")} kept`;
}

/** "3 folders not reached, 1 folder partly deleted": the chosen folders a stopped delete did not finish. */
export function unfinishedText(parts: Pick<ReportParts, "unfinished">): string | null {
  const notReached = parts.unfinished.filter((f) => f.kept === "notReached").length;
  const partly = parts.unfinished.length - notReached;
  const said = [
    notReached > 0 && `${countOf(notReached, "folder")} not reached`,
    partly > 0 && `${countOf(partly, "folder")} partly deleted`,
  ];
  return said.some(Boolean) ? said.filter(Boolean).join(", ") : null;
}

/** What a delete that left nothing in place freed, naming the items that were already gone. */
export function freedText(report: DeleteReport): string {
  const gone = splitFailures(report).gone.length;
  const freed = `Freed ${formatSize(report.bytesFreed)}`;
  return gone > 0 ? `${freed}; ${alreadyGoneText(gone)}` : freed;
}

/**
 * What a delete freed and what it left, counted as the failures dialog lists them: "Freed 8.2 KB;
 * 1 item skipped, 2 folders kept, 1 folder not reached". Null when it left nothing in place.
 */
export function skippedText(report: DeleteReport): string | null {
  const parts = splitFailures(report);
  const said = [parts.failed.length > 0 && `${countOf(parts.failed.length, "item")} skipped`, keptText(parts), unfinishedText(parts)];
  if (!said.some(Boolean)) return null;
  return `Freed ${formatSize(report.bytesFreed)}; ${said.filter(Boolean).join(", ")}`;
}
