import type { NodeView } from "../../../bridge/types";
import { PAGE_SIZE, type ScanState } from "../../../stores/scanStore";

export type TreeRow =
  | { kind: "node"; node: NodeView; depth: number; parentTotal: number }
  | { kind: "more"; parentId: number; depth: number; hidden: number }
  | { kind: "loading"; parentId: number; depth: number };

export type NodeRow = Extract<TreeRow, { kind: "node" }>;

export type TreeSource = Pick<ScanState, "summary" | "children" | "expanded" | "shown">;

/**
 * Flattens the loaded folders into the rows the tree draws, depth first in the cached order.
 * The scanned folder itself has no row; its sub-folders are depth 0.
 */
export function buildTreeRows({ summary, children, expanded, shown }: TreeSource): TreeRow[] {
  const rows: TreeRow[] = [];
  if (!summary) return rows;

  const visit = (id: number, depth: number, parentTotal: number) => {
    const cached = children.get(id);
    if (!cached) {
      rows.push({ kind: "loading", parentId: id, depth });
      return;
    }
    const limit = shown.get(id) ?? PAGE_SIZE;
    for (const node of cached.slice(0, limit)) {
      rows.push({ kind: "node", node, depth, parentTotal });
      if (expanded.has(node.id) && node.childCount > 0) visit(node.id, depth + 1, node.totalBytes);
    }
    if (cached.length > limit) rows.push({ kind: "more", parentId: id, depth, hidden: cached.length - limit });
  };

  visit(summary.root.id, 0, summary.root.totalBytes);
  return rows;
}

/**
 * The ticked folders in tick order, as cached, without those that lie inside another ticked
 * folder: deleting the outer one takes them along, so they must not be counted or sent twice.
 * Ticks without a cached record are left out.
 */
export function selectedNodes(
  ticked: ReadonlySet<number>,
  children: ReadonlyMap<number, NodeView[]>,
): NodeView[] {
  const byId = new Map<number, NodeView>();
  const parentOf = new Map<number, number>();
  for (const [parent, list] of children) {
    for (const node of list) {
      byId.set(node.id, node);
      parentOf.set(node.id, parent);
    }
  }
  const insideTicked = (id: number) => {
    for (let up = parentOf.get(id); up !== undefined; up = parentOf.get(up)) if (ticked.has(up)) return true;
    return false;
  };
  return [...ticked].flatMap((id) => {
    const node = byId.get(id);
    return node && !insideTicked(id) ? [node] : [];
  });
}
