import type { NodeView } from "../bridge/types";
import { formatCount, formatSize } from "./format";

/**
 * What the scan did not count is said as such, never as 0: a folder it could not read, or one
 * it was stopped before listing, shows its word in place of a size, a file count and a rating;
 * a folder holding such a folder (`partial`) shows its figures as "at least". A folder left as
 * another volume was left out on purpose, as `du -x` does, and is neither.
 */
export type NotCountedWord = "Not listed" | "Not readable";

/** The word of a folder whose inside the scan did not count; null for any other folder. */
export function notCountedWord(node: Pick<NodeView, "issue">): NotCountedWord | null {
  if (node.issue === null || node.issue === "otherVolume") return null;
  return node.issue === "notListed" ? "Not listed" : "Not readable";
}

/**
 * Whether deleting a file in `folder` asks for its name typed: what the scan did not count in
 * or below it may be Critical for all that was shown, so it counts as Critical (the back end
 * asks for the name by the same rule).
 */
export function needsNameTyped(folder: Pick<NodeView, "rating" | "partial" | "issue">): boolean {
  return folder.rating === "critical" || folder.partial || notCountedWord(folder) !== null;
}

/** The "at least" before a figure that leaves out a folder not counted, or nothing. */
export const atLeast = (partial: boolean) => (partial ? "at least " : "");

/** A folder's size as counted, "at least" when a folder inside it was not counted. */
export const sizeText = (node: Pick<NodeView, "totalBytes" | "partial">) => atLeast(node.partial) + formatSize(node.totalBytes);

/** A folder's file count as counted, "at least" when a folder inside it was not counted. */
export const filesText = (node: Pick<NodeView, "totalFiles" | "partial">) => atLeast(node.partial) + formatCount(node.totalFiles);
