import type { Api } from "../bridge/api";
import type { ScanComparison, ScanRecord } from "../bridge/types";
import { explainFailure, type FailureWords } from "../lib/failureWords";
import { nextPicks } from "../views/history/history";
import { createViewStore, type ViewStore } from "./viewScope";

/** A saved scan that could not be deleted, and why: said at its row. */
export interface DeleteFailure {
  id: number;
  words: FailureWords;
}

export interface HistoryState {
  /** The saved scans, newest first; null until the list has loaded. */
  scans: ScanRecord[] | null;
  picks: number[];
  comparison: ScanComparison | null;
  /**
   * What went wrong, each said where the user looks for what failed: the list in the list's
   * panel, a comparison in the comparison's, a delete at its row. They belong to this showing of
   * the view, so they never follow the user elsewhere.
   */
  loadFailure: FailureWords | null;
  compareFailure: FailureWords | null;
  deleteFailure: DeleteFailure | null;

  load(): Promise<void>;
  pick(scan: ScanRecord): Promise<void>;
  /** Deletes a saved scan and reloads the list; true when it was deleted. */
  remove(scan: ScanRecord): Promise<boolean>;
  dismissDeleteFailure(): void;
}

/** The commands the history view sends; the page passes `api`, tests a fake. */
export type HistoryClient = Pick<Api, "listScans" | "compareScans" | "deleteScanRecord">;

export function createHistoryStore(client: HistoryClient): ViewStore<HistoryState> {
  return createViewStore<HistoryState>((set, get) => ({
    scans: null,
    picks: [],
    comparison: null,
    loadFailure: null,
    compareFailure: null,
    deleteFailure: null,

    async load() {
      try {
        const scans = await client.listScans();
        // A picked scan that is no longer saved leaves the picks, and its comparison goes with it.
        set((s) => {
          const picks = s.picks.filter((id) => scans.some((scan) => scan.id === id));
          const loaded = { scans, loadFailure: null };
          return picks.length === s.picks.length ? loaded : { ...loaded, picks, comparison: null, compareFailure: null };
        });
      } catch (e) {
        set({ loadFailure: explainFailure("The saved scans could not be listed", e) });
      }
    },

    async pick(scan) {
      const picks = nextPicks(get().picks, scan, get().scans ?? []);
      set({ picks, comparison: null, compareFailure: null });
      if (picks.length !== 2) return;
      try {
        const comparison = await client.compareScans(picks[0], picks[1]);
        // Only the answer to the newest picks is shown.
        if (get().picks === picks) set({ comparison });
      } catch (e) {
        if (get().picks === picks) set({ compareFailure: explainFailure("The two scans could not be compared", e) });
      }
    },

    async remove(scan) {
      if (get().deleteFailure?.id === scan.id) set({ deleteFailure: null });
      try {
        await client.deleteScanRecord(scan.id);
      } catch (e) {
        // The entry stays in the list; its row says why.
        set({ deleteFailure: { id: scan.id, words: explainFailure("This saved scan was not deleted", e) } });
        return false;
      }
      await get().load();
      return true;
    },

    dismissDeleteFailure() {
      set({ deleteFailure: null });
    },
  }));
}
