import { api, type Api } from "../bridge/api";
import { CHILDREN_LIMIT } from "../bridge/words";
import type {
  DeleteOutcome,
  DeleteProgress,
  DeleteReport,
  FileEntry,
  NodeView,
  Rating,
  ScanProgress,
  ScanSummary,
  SortDir,
  SortKey,
} from "../bridge/types";
import { RATING_LABELS } from "../components/ratings";
import { freedText, skippedText } from "../lib/deleteReport";
import { explainFailure, failureLine, type FailureWords } from "../lib/failureWords";
import { formatSize } from "../lib/format";
import { notCountedWord } from "../lib/notCounted";
import { createStore } from "./createStore";
import { toasts, type Notices } from "./notices";

/** Children a folder shows at first, and how many more each "show more" adds. */
export const PAGE_SIZE = 500;

export type ScanPhase = "idle" | "scanning" | "ready";

/** The files directly in one folder, as the files dialog shows them. */
export interface FolderFiles {
  folderId: number;
  /** Null while the list loads, or when it could not be read (then `error` says why). */
  list: FileEntry[] | null;
  error: FailureWords | null;
}

/** What went wrong with an action on the loaded scan, shown in Disk Usage until dismissed. */
export interface ActionFailure extends FailureWords {
  /** The folder the user can go to another way (a reveal that failed), or null. */
  path: string | null;
}

/** Scans of this session that could not be saved in History: how many, and the latest reason. */
export interface NotSaved {
  count: number;
  /** The back end's text of the latest failure to save. */
  reason: string;
}

export interface ScanState {
  phase: ScanPhase;
  root: string | null;
  progress: ScanProgress | null;
  summary: ScanSummary | null;
  /** Why the last scan did not start or show; the start screen says it. */
  error: FailureWords | null;
  /** The last failure of a mark, an expansion or a reveal in the result view, until dismissed. */
  actionFailure: ActionFailure | null;
  /** Why the loaded scan is not in History; null when it was saved (or was not to be). */
  unsaved: FailureWords | null;
  /** Whether the user folded the unsaved line to its first line (History still says it whole). */
  unsavedFolded: boolean;
  /** The scans of this session that History does not list because saving them failed. */
  notSaved: NotSaved | null;
  /** The finished scans of this session whose folder could not be read: never saved, by design. */
  unreadScans: number;
  children: ReadonlyMap<number, NodeView[]>;
  shown: ReadonlyMap<number, number>;
  expanded: ReadonlySet<number>;
  ticked: ReadonlySet<number>;
  focused: number | null;
  sort: SortKey;
  dir: SortDir;
  lastReport: DeleteReport | null;
  /** The folder whose files the files dialog lists; null while it is closed. */
  files: FolderFiles | null;

  startScan(path: string): Promise<void>;
  /** Asks for a folder and scans it; a cancelled or failed picker changes nothing. */
  pickAndScan(): Promise<void>;
  cancel(): Promise<void>;
  reset(): void;
  toggleExpand(id: number): Promise<void>;
  showMore(id: number): void;
  setSort(sort: SortKey, dir?: SortDir): Promise<void>;
  toggleTick(node: Pick<NodeView, "id" | "rating" | "issue">): void;
  clearTicks(): void;
  focus(id: number): void;
  mark(id: number, rating: Rating | null): Promise<void>;
  applyChange(summary: ScanSummary | null, report?: DeleteReport): Promise<void>;
  dismissReport(): void;
  /** Opens every folder between the scanned folder and `id` and focuses its row; true once there. */
  revealInTree(id: number): Promise<boolean>;
  /** Asks the back end to show the folder; a failure is said with the folder's path. */
  showInFileManager(node: Pick<NodeView, "id" | "path">): Promise<void>;
  dismissFailure(): void;
  foldUnsaved(folded: boolean): void;
  openFiles(folderId: number): Promise<void>;
  closeFiles(): void;
  /**
   * Deletes the ticked Safe folders `ids`, then refreshes the tree and tells how it went. True
   * once answered; a refusal is shown and changes nothing, and the answer is false. `onAnswer`
   * gets the report as soon as the back end answers, before the tree is refreshed.
   */
  deleteFolders(
    ids: number[],
    onProgress: (progress: DeleteProgress) => void,
    onAnswer?: (report: DeleteReport) => void,
  ): Promise<boolean>;
  /** Deletes one file of a folder, as `deleteFolders` does; `confirm` is the typed name a Critical folder asks for. */
  deleteFile(folderId: number, name: string, confirm: string | null): Promise<boolean>;
}

/** The store's data as the page first loads it (fresh collections on every call). */
export function initialScanData() {
  return {
    phase: "idle" as ScanPhase,
    root: null,
    progress: null,
    summary: null,
    error: null,
    actionFailure: null,
    unsaved: null,
    unsavedFolded: false,
    notSaved: null,
    unreadScans: 0,
    children: new Map<number, NodeView[]>(),
    shown: new Map<number, number>(),
    expanded: new Set<number>(),
    ticked: new Set<number>(),
    focused: null,
    sort: "size" as SortKey,
    dir: "desc" as SortDir,
    lastReport: null,
    files: null,
  };
}

/** The commands the Disk Usage view sends; the page passes `api`, tests a fake. */
export type ScanClient = Pick<
  Api,
  | "startScan"
  | "pickFolder"
  | "getChildren"
  | "getAncestors"
  | "setMark"
  | "cancelJob"
  | "listFiles"
  | "deleteSafe"
  | "deleteFile"
  | "reveal"
>;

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

/** The quoted name of a folder whose row is loaded, for words about it; null when none is. */
function quotedName(children: ReadonlyMap<number, NodeView[]>, id: number): string | null {
  for (const list of children.values()) {
    const found = list.find((node) => node.id === id);
    if (found) return `“${found.name}”`;
  }
  return null;
}

function reportNeedsAttention(report: DeleteReport | undefined): report is DeleteReport {
  return report !== undefined && (report.failures.length > 0 || report.cancelled);
}

export function createScanStore(client: ScanClient, notices: Notices) {
  const fetchChildren = async (id: number, sort: SortKey, dir: SortDir) =>
    (await client.getChildren(id, sort, dir, 0, CHILDREN_LIMIT)).items;
  // Each opening of the files dialog takes a number; a listing answers only its own opening.
  let filesOpening = 0;
  // The notices of the loaded scan (what its deletes did): they end with it, when another scan
  // or none takes its place, so that none speaks of a scan no longer shown or lies over the
  // next scan's dialogs.
  let scanNotices: string[] = [];
  const sayOfScan = (key: string) => {
    if (!scanNotices.includes(key)) scanNotices.push(key);
  };
  const endScanNotices = () => {
    for (const key of scanNotices) notices.close(key);
    scanNotices = [];
  };

  const store = createStore<ScanState>((set, get) => ({
    ...initialScanData(),

    async startScan(path) {
      endScanNotices();
      set({
        phase: "scanning",
        root: path,
        progress: null,
        error: null,
        actionFailure: null,
        unsaved: null,
        unsavedFolded: false,
        summary: null,
        focused: null,
        children: new Map(),
        shown: new Map(),
        expanded: new Set(),
        ticked: new Set(),
      });
      try {
        const { historyError, ...summary } = await client.startScan(path, (progress) => set({ progress }));
        // Said in Disk Usage for as long as this scan is loaded, and in History for the session.
        const unsaved = historyError ? explainFailure("This scan was not saved, so History will not list it", historyError) : null;
        set((s) => ({
          summary,
          phase: "ready",
          unsaved,
          notSaved: historyError ? { count: (s.notSaved?.count ?? 0) + 1, reason: historyError } : s.notSaved,
          unreadScans: s.unreadScans + (summary.root.issue && !summary.cancelled ? 1 : 0),
        }));
        const { sort, dir } = get();
        const items = await fetchChildren(summary.root.id, sort, dir);
        set((s) => ({ children: withEntry(s.children, summary.root.id, items) }));
      } catch (e) {
        set({ phase: "idle", error: explainFailure("The folder could not be scanned", e) });
      }
    },

    async pickAndScan() {
      let path: string | null;
      try {
        path = await client.pickFolder();
      } catch {
        return; // The picker's own failure is not the user's business.
      }
      if (path) await get().startScan(path);
    },

    async cancel() {
      await client.cancelJob();
    },

    reset() {
      endScanNotices();
      set({
        phase: "idle",
        summary: null,
        progress: null,
        actionFailure: null,
        unsaved: null,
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
        const failed = `The folders inside ${quotedName(children, id) ?? "this folder"} could not be listed`;
        set({ actionFailure: { ...explainFailure(failed, e), path: null } });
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
      // What the scan did not count is never deleted, whatever its rating: it takes no tick.
      if (node.rating !== "safe" || notCountedWord(node) !== null) return;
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
        const name = quotedName(get().children, id) ?? "the folder";
        const failed = rating === null ? `Your mark on ${name} was not cleared` : `${name} was not marked ${RATING_LABELS[rating]}`;
        set({ actionFailure: { ...explainFailure(failed.charAt(0).toUpperCase() + failed.slice(1), e), path: null } });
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

    async revealInTree(id) {
      let path: number[];
      try {
        path = await client.getAncestors(id);
      } catch {
        return false; // No way there: nothing changes.
      }
      for (const ancestor of path.slice(1, -1)) {
        // Read afresh each step so a folder opened meanwhile is not closed again.
        if (!get().expanded.has(ancestor)) await get().toggleExpand(ancestor);
      }
      get().focus(id);
      return true;
    },

    async showInFileManager(node) {
      try {
        await client.reveal(node.id);
      } catch (e) {
        set({ actionFailure: { ...explainFailure("The folder could not be shown in a file manager", e), path: node.path } });
      }
    },

    dismissFailure() {
      set({ actionFailure: null });
    },

    foldUnsaved(folded) {
      set({ unsavedFolded: folded });
    },

    async openFiles(folderId) {
      const opening = ++filesOpening;
      set({ files: { folderId, list: null, error: null } });
      // A later delete names a file only by folder id and name, so an answer for another
      // opening must never be shown.
      try {
        const list = await client.listFiles(folderId);
        if (opening === filesOpening) set({ files: { folderId, list, error: null } });
      } catch (e) {
        const error = explainFailure("The files of this folder could not be listed", e);
        if (opening === filesOpening) set({ files: { folderId, list: null, error } });
      }
    },

    closeFiles() {
      filesOpening += 1;
      set({ files: null });
    },

    deleteFolders(ids, onProgress, onAnswer) {
      return runDelete(
        async () => {
          const outcome = await client.deleteSafe(ids, onProgress);
          get().clearTicks();
          onAnswer?.(outcome.report);
          return outcome;
        },
        (report) => {
          // A folder already gone is not skipped: nothing of it was left in place.
          const skipped = skippedText(report);
          sayOfScan(skipped === null ? notices.success(freedText(report)) : notices.warning(skipped));
        },
      );
    },

    deleteFile(folderId, name, confirm) {
      return runDelete(
        () => client.deleteFile(folderId, name, confirm),
        (report) => {
          // With failures the row stays, unless the file was gone already; the scan view's
          // failures dialog lists them either way.
          const { failures } = report;
          if (failures.length === 0) sayOfScan(notices.success(`Deleted ${name} · freed ${formatSize(report.bytesFreed)}`));
          if (failures.every((failure) => failure.reason === "notFound")) dropFile(folderId, name);
        },
      );
    },
  }));

  /**
   * Sends a delete. Its answer refreshes the tree before `tell` reports it; a refusal is shown in
   * the back end's words and changes nothing.
   */
  async function runDelete(send: () => Promise<DeleteOutcome>, tell: (report: DeleteReport) => void): Promise<boolean> {
    let outcome: DeleteOutcome;
    try {
      outcome = await send();
    } catch (e) {
      sayOfScan(notices.danger(failureLine(explainFailure("Nothing was deleted", e))));
      return false;
    }
    await store.getState().applyChange(outcome.summary, outcome.report);
    tell(outcome.report);
    return true;
  }

  /** Takes a deleted file off the files dialog's list, when that list is its folder's. */
  function dropFile(folderId: number, name: string) {
    store.setState((s) => {
      const { files } = s;
      if (files?.folderId !== folderId || !files.list) return s;
      return { files: { ...files, list: files.list.filter((file) => file.name !== name) } };
    });
  }

  return store;
}

export const useScanStore = createScanStore(api, toasts);

/**
 * Brings Disk Usage up to date after a delete made elsewhere (a duplicate delete) changed the
 * loaded scan: its tree, totals and details, as a file delete does.
 */
export function refreshDiskUsage(summary: ScanSummary) {
  const scan = useScanStore.getState();
  if (scan.phase === "ready") void scan.applyChange(summary);
}
