import { act } from "@testing-library/react";
import { vi } from "vitest";
import type { HostBridge } from "../../src/bridge/host";
import type { DeleteReport, NodeView, Rating, ScanSummary } from "../../src/bridge/types";
import { initialScanData, useScanStore } from "../../src/stores/scanStore";
import { useViewStore } from "../../src/stores/viewStore";
import { installFakeBridge } from "../support";

export const node = (id: number, extra: Partial<NodeView> = {}): NodeView => {
  const rating: Rating = extra.rating ?? "safe";
  return {
    id,
    name: `n${id}`,
    path: `/r/n${id}`,
    totalBytes: 1000 * id,
    totalFiles: id,
    ownBytes: 0,
    ownFiles: 0,
    childCount: 0,
    rating,
    ownRating: rating,
    ratingSource: { kind: "default" },
    ratingReason: `reason ${id}.`,
    mark: null,
    issue: null,
    byRating: { safe: 0, warning: 0, critical: 0 },
    partial: false,
    ...extra,
  };
};

export const summaryOf = (extra: Partial<ScanSummary> = {}): ScanSummary => ({
  root: node(0, { name: "/r", path: "/r", rating: "warning", totalBytes: 100_000 }),
  totalBytes: 100_000,
  totalFiles: 10,
  totalDirs: 5,
  unreadableDirs: 0,
  byRating: { safe: 20_000, warning: 30_000, critical: 50_000 },
  reclaimableBytes: 20_000,
  largest: [],
  scanMs: 1234,
  cancelled: false,
  ...extra,
});

export const report = (failures: number, extra: Partial<DeleteReport> = {}): DeleteReport => ({
  bytesFreed: 4096,
  filesDeleted: 1,
  foldersDeleted: 0,
  failures: Array.from({ length: failures }, (_, i) => ({
    path: `/r/f${i}`,
    reason: "readOnly" as const,
    message: "Marked read-only; not changed.",
    kept: null,
  })),
  cancelled: false,
  ...extra,
});

/** The scan store as the page loads it, with the theme and view stores likewise. */
export function resetStores(): void {
  useScanStore.setState(initialScanData());
  useViewStore.setState({ view: "scan", info: null });
}

type Handler = (args: Record<string, unknown>) => unknown;

/**
 * A host bridge whose commands a test answers per name; unanswered commands give null. Every
 * call is recorded with its arguments as the back end would receive them (JSON).
 */
export function fakeBackend(handlers: Record<string, Handler> = {}) {
  const answers: Record<string, Handler> = { ...handlers };
  const bridge: HostBridge = installFakeBridge((cmd, args) => {
    const handler = answers[cmd];
    return handler ? handler(args as Record<string, unknown>) : null;
  });
  const calls = (cmd: string) =>
    (bridge.invoke as unknown as { mock: { calls: [string, unknown][] } }).mock.calls
      .filter(([name]) => name === cmd)
      .map(([, args]) => JSON.parse(JSON.stringify(args)) as Record<string, unknown>);
  /** Hands a progress message to the channel that a call's `onProgress` names. */
  const deliver = (channel: unknown, index: number, message: unknown) =>
    act(() => bridge.runCallback(Number(String(channel).split(":")[1]), { index, message }));
  return {
    bridge,
    calls,
    deliver,
    on(cmd: string, handler: Handler) {
      answers[cmd] = handler;
    },
  };
}

/** Children pages served by `get_children` from a table of folder id to sub-folders. */
export function childrenFrom(tree: Record<number, NodeView[]>): Handler {
  return (args) => {
    const items = tree[args.id as number];
    if (!items) throw "That folder is no longer in the scan.";
    return { total: items.length, items };
  };
}

/** jsdom lays nothing out: give the tree's scroll area a height so the virtualiser draws rows. */
export function fakeTreeHeight(height = 720) {
  const proto = Element.prototype;
  const originals = ["clientHeight", "scrollHeight"].map((name) => [name, Object.getOwnPropertyDescriptor(proto, name)] as const);
  const isTree = (el: Element) => el.getAttribute("role") === "tree";
  Object.defineProperty(proto, "clientHeight", {
    configurable: true,
    get(this: Element) {
      return isTree(this) ? height : 0;
    },
  });
  // The scrolled content is the box the tree sizes to all its rows.
  Object.defineProperty(proto, "scrollHeight", {
    configurable: true,
    get(this: Element) {
      return isTree(this) ? Math.max(height, parseFloat((this.firstElementChild as HTMLElement)?.style.height) || 0) : 0;
    },
  });
  const scrollTo = vi.fn();
  Element.prototype.scrollTo = scrollTo as unknown as typeof Element.prototype.scrollTo;
  return {
    scrollTo,
    restore() {
      for (const [name, original] of originals) if (original) Object.defineProperty(proto, name, original);
    },
  };
}
