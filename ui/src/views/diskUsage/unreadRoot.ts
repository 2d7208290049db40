import type { NodeView, ScanIssue } from "../../bridge/types";

const ROOT_ISSUE_CAUSES: Partial<Record<ScanIssue, string>> = {
  permissionDenied: " (no permission)",
  notFound: " (it no longer exists)",
};

/** What to say instead of a result when the scanned folder itself could not be listed; null when it was. */
export function unreadRootText(root: Pick<NodeView, "issue">): string | null {
  if (!root.issue) return null;
  if (root.issue === "notListed") return "The scan was stopped before it listed this folder, so nothing in it was counted.";
  return `This folder could not be read${ROOT_ISSUE_CAUSES[root.issue] ?? ""}, so nothing in it was counted.`;
}
