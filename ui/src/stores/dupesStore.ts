import type { Api } from "../bridge/api";
import type { DeleteReport, DupeProgress, DupeResult, ScanSummary } from "../bridge/types";
import { explainFailure, failureLine, type FailureWords } from "../lib/failureWords";
import { formatSize } from "../lib/format";
import {
  keepOnePerGroup,
  NO_TICKS,
  selectedBytes,
  ticksOf,
  toggleTick,
  toSelections,
  type Ticks,
} from "../views/duplicates/selection";
import { createStore, type StoreHook } from "./createStore";
import type { Notices } from "./notices";
import { refreshDiskUsage } from "./scanStore";
import { createViewStore, type ViewStore } from "./viewScope";

export interface SearchFailure {
  root: string;
  words: FailureWords;
}

export interface DupesState {
  result: DupeResult | null;
  progress: DupeProgress | null;
  busy: boolean;
  /** The minimum size chosen, in decimal megabytes. */
  minSize: number;
  /** The minimum size the shown result was searched with (the choice may change since). */
  searchedMinSize: number;
  /** The folder the last search could not search, and why; shown in the view until the next search. */
  searchError: SearchFailure | null;
  confirmOpen: boolean;
  /** What the confirmation names, taken when it opens: the ticks cannot change while it shows. */
  confirmed: { count: number; bytes: number };
  deleting: boolean;
  failureReport: DeleteReport | null;

  setMinSize(mb: number): void;
  search(root: string): Promise<void>;
  chooseAndSearch(): Promise<void>;
  stop(): void;
  toggle(groupId: number, index: number): void;
  keep(which: "oldest" | "newest"): void;
  openConfirm(): void;
  closeConfirm(): void;
  deleteSelected(): Promise<void>;
  dismissFailures(): void;
}

/** The commands the duplicates view sends; the page passes `api`, tests a fake. */
export type DupesClient = Pick<Api, "findDupes" | "deleteDupes" | "pickFolder" | "cancelJob">;

/**
 * The ticks live in a store of their own: a tick redraws the card it belongs to and the delete
 * button, not the view and its list.
 */
export type DupesStore = ViewStore<DupesState> & { ticks: StoreHook<Ticks> };

/** `scanChanged` gets the loaded scan after a delete took copies off it (Disk Usage by default). */
export function createDupesStore(
  client: DupesClient,
  notices: Notices,
  scanChanged: (summary: ScanSummary) => void = refreshDiskUsage,
): DupesStore {
  const ticks = createStore<Ticks>(() => NO_TICKS);

  const store = createViewStore<DupesState>((set, get, isOpen) => ({
    result: null,
    progress: null,
    busy: false,
    minSize: 1,
    searchedMinSize: 1,
    searchError: null,
    confirmOpen: false,
    confirmed: { count: 0, bytes: 0 },
    deleting: false,
    failureReport: null,

    setMinSize(mb) {
      set({ minSize: mb });
    },

    async search(root) {
      // Progress may trail the answer on its channel; once answered, the search shows no more.
      let answered = false;
      const { minSize } = get();
      set({ busy: true, result: null, searchError: null, searchedMinSize: minSize, progress: null });
      ticks.setState(NO_TICKS);
      try {
        const answer = await client.findDupes(root, Math.round(minSize * 1_000_000), (progress) => {
          if (!answered) set({ progress });
        });
        set({ result: answer });
      } catch (e) {
        // Shown in the view, where the result would have been, and nowhere else.
        set({ searchError: { root, words: explainFailure("This folder could not be searched", e) } });
      } finally {
        answered = true;
        set({ busy: false, progress: null });
      }
    },

    async chooseAndSearch() {
      let path: string | null;
      try {
        path = await client.pickFolder();
      } catch {
        return; // The picker's failures are not reported.
      }
      if (path) await get().search(path);
    },

    stop() {
      client.cancelJob().catch(() => {
        // Nothing to tell: the search answers either way.
      });
    },

    toggle(groupId, index) {
      const group = get().result?.groups.find((g) => g.id === groupId);
      if (!group) return;
      const next = toggleTick(ticks.getState(), group, index);
      if (next) ticks.setState(next);
      else notices.warning("At least one copy must be kept.");
    },

    keep(which) {
      const { result } = get();
      if (result) ticks.setState(ticksOf(keepOnePerGroup(result, which)));
    },

    openConfirm() {
      const { selected } = ticks.getState();
      set({ confirmed: { count: selected.size, bytes: selectedBytes(selected, get().result) }, confirmOpen: true });
    },

    closeConfirm() {
      set({ confirmOpen: false });
    },

    async deleteSelected() {
      set({ confirmOpen: false });
      // The choice names the list it was made in, so the back end can refuse it for another.
      const shown = get().result;
      if (!shown) return;
      // Further deletes wait for this answer: the same selection sent again would name copies by
      // positions that this delete shifts.
      set({ deleting: true });
      try {
        const { report, result, summary } = await client.deleteDupes(
          shown.resultId,
          toSelections(ticks.getState().selected),
        );
        // The scan changed whether or not this view is still open.
        if (summary) scanChanged(summary);
        if (!isOpen()) return;
        set({ result });
        ticks.setState(NO_TICKS);
        if (report.failures.length > 0) set({ failureReport: report });
        else notices.success(`Freed ${formatSize(report.bytesFreed)}`);
      } catch (e) {
        if (isOpen()) notices.danger(failureLine(explainFailure("Nothing was deleted", e)));
      } finally {
        set({ deleting: false });
      }
    },

    dismissFailures() {
      set({ failureReport: null });
    },
  }));
  return Object.assign(store, { ticks });
}
