import { api, type Api } from "../bridge/api";
import { errorText } from "../bridge/ipc";
import { CHILDREN_LIMIT } from "../bridge/words";
import type {
  DeleteReport,
  NodeView,
  Rating,
  ScanProgress,
  ScanSummary,
  SortDir,
  SortKey,
} from "../bridge/types";
import { createStore } from "./createStore";

/** Children a folder shows at first, and how many more each "show more" adds. */
export const PAGE_SIZE = 500;

export type ScanPhase = "idle" | "scanning" | "ready";

export interface ScanState {
  phase: ScanPhase;
  root: string | null;
  progress: ScanProgress | null;
  summary: ScanSummary | null;
  error: string | null;
  children: ReadonlyMap<number, NodeView[]>;
  shown: ReadonlyMap<number, number>;
  expanded: ReadonlySet<number>;
  ticked: ReadonlySet<number>;
  focused: number | null;
  sort: SortKey;
  dir: SortDir;
  lastReport: DeleteReport | null;

  startScan(path: string): Promise<void>;
  cancel(): Promise<void>;
  reset(): void;
  toggleExpand(id: number): Promise<void>;
  showMore(id: number): void;
  setSort(sort: SortKey, dir?: SortDir): Promise<void>;
  toggleTick(node: Pick<NodeView, "id" | "rating">): void;
  clearTicks(): void;
  focus(id: number): void;
  mark(id: number, rating: Rating | null): Promise<void>;
  applyChange(summary: ScanSummary | null, report?: DeleteReport): Promise<void>;
  dismissReport(): void;
}

/** The store's data as the page first loads it (fresh collections on every call). */
export function initialScanData() {
  return {
    phase: "idle" as ScanPhase,
    root: null,
    progress: null,
    summary: null,
    error: null,
    children: new Map<number, NodeView[]>(),
    shown: new Map<number, number>(),
    expanded: new Set<number>(),
    ticked: new Set<number>(),
    focused: null,
    sort: "size" as SortKey,
    dir: "desc" as SortDir,
    lastReport: null,
  };
}

/** The commands the scan store sends; the page passes `api`, tests a fake. */
export type ScanClient = Pick<Api, "startScan" | "getChildren" | "setMark" | "cancelJob">;

function withEntry<K, V>(map: ReadonlyMap<K, V>, key: K, value: V): Map<K, V> {
  const next = new Map(map);
  next.set(key, value);
  return next;
}

function toggled<T>(set: ReadonlySet<T>, item: T): Set<T> {
  const next = new Set(set);
  if (!next.delete(item)) next.add(item);
  return next;
}

function reportNeedsAttention(report: DeleteReport | undefined): report is DeleteReport {
  return report !== undefined && (report.failures.length > 0 || report.cancelled);
}

export function createScanStore(client: ScanClient) {
  const fetchChildren = async (id: number, sort: SortKey, dir: SortDir) =>
    (await client.getChildren(id, sort, dir, 0, CHILDREN_LIMIT)).items;

  return createStore<ScanState>((set, get) => ({
    ...initialScanData(),

    async startScan(path) {
      set({
        phase: "scanning",
        root: path,
        progress: null,
        error: null,
        summary: null,
        focused: null,
        children: new Map(),
        shown: new Map(),
        expanded: new Set(),
        ticked: new Set(),
      });
      try {
        const summary = await client.startScan(path, (progress) => set({ progress }));
        set({ summary, phase: "ready" });
        const { sort, dir } = get();
        const items = await fetchChildren(summary.root.id, sort, dir);
        set((s) => ({ children: withEntry(s.children, summary.root.id, items) }));
      } catch (e) {
        set({ phase: "idle", error: errorText(e) });
      }
    },

    async cancel() {
      await client.cancelJob();
    },

    reset() {
      set({
        phase: "idle",
        summary: null,
        progress: null,
        children: new Map(),
        expanded: new Set(),
        ticked: new Set(),
      });
    },

    async toggleExpand(id) {
      const { expanded, children, sort, dir } = get();
      if (expanded.has(id)) {
        set({ expanded: toggled(expanded, id) });
        return;
      }
      set({ expanded: toggled(expanded, id) });
      if (children.has(id)) return;
      try {
        const items = await fetchChildren(id, sort, dir);
        set((s) => ({ children: withEntry(s.children, id, items) }));
      } catch (e) {
        set({ error: errorText(e) });
      }
    },

    showMore(id) {
      set((s) => ({ shown: withEntry(s.shown, id, (s.shown.get(id) ?? PAGE_SIZE) + PAGE_SIZE) }));
    },

    async setSort(sort, dir) {
      set({ sort, dir: dir ?? (sort === "name" ? "asc" : "desc") });
      await get().applyChange(get().summary);
    },

    toggleTick(node) {
      if (node.rating !== "safe") return;
      set((s) => ({ ticked: toggled(s.ticked, node.id) }));
    },

    clearTicks() {
      set({ ticked: new Set() });
    },

    focus(id) {
      set({ focused: id });
    },

    async mark(id, rating) {
      let summary: ScanSummary;
      try {
        summary = await client.setMark(id, rating);
      } catch (e) {
        set({ error: errorText(e) });
        return;
      }
      await get().applyChange(summary);
    },

    async applyChange(summary, report) {
      const { sort, dir, expanded } = get();
      if (!summary) return;
      const rootId = summary.root.id;
      const ids = [...new Set([rootId, ...expanded])];
      const results = await Promise.allSettled(ids.map((id) => fetchChildren(id, sort, dir)));

      const children = new Map<number, NodeView[]>();
      const stillExpanded = new Set<number>();
      const rows = new Map<number, NodeView>();
      ids.forEach((id, i) => {
        const result = results[i];
        if (result.status !== "fulfilled") return;
        children.set(id, result.value);
        if (id !== rootId) stillExpanded.add(id);
        for (const row of result.value) rows.set(row.id, row);
      });

      set((s) => ({
        summary,
        children,
        expanded: stillExpanded,
        ticked: new Set([...s.ticked].filter((id) => rows.get(id)?.rating === "safe")),
        lastReport: reportNeedsAttention(report) ? report : s.lastReport,
      }));
    },

    dismissReport() {
      set({ lastReport: null });
    },
  }));
}

export const useScanStore = createScanStore(api);
