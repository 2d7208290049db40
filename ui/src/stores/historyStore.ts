import type { Api } from "../bridge/api";
import type { ScanComparison, ScanRecord } from "../bridge/types";
import { explainFailure, failureLine } from "../lib/failureWords";
import { nextPicks } from "../views/history/history";
import type { Notices } from "./notices";
import { createViewStore, type ViewStore } from "./viewScope";

export interface HistoryState {
  /** The saved scans, newest first; null until the list has loaded. */
  scans: ScanRecord[] | null;
  picks: number[];
  comparison: ScanComparison | null;

  load(): Promise<void>;
  pick(scan: ScanRecord): Promise<void>;
  /** Deletes a saved scan and reloads the list; true when it was deleted. */
  remove(scan: ScanRecord): Promise<boolean>;
}

/** The commands the history view sends; the page passes `api`, tests a fake. */
export type HistoryClient = Pick<Api, "listScans" | "compareScans" | "deleteScanRecord">;

export function createHistoryStore(client: HistoryClient, notices: Notices): ViewStore<HistoryState> {
  return createViewStore<HistoryState>((set, get, isOpen) => ({
    scans: null,
    picks: [],
    comparison: null,

    async load() {
      try {
        const scans = await client.listScans();
        // A picked scan that is no longer saved leaves the picks, and its comparison goes with it.
        set((s) => {
          const picks = s.picks.filter((id) => scans.some((scan) => scan.id === id));
          return picks.length === s.picks.length ? { scans } : { scans, picks, comparison: null };
        });
      } catch (e) {
        if (isOpen()) notices.danger(failureLine(explainFailure("The saved scans could not be listed", e)));
      }
    },

    async pick(scan) {
      const picks = nextPicks(get().picks, scan, get().scans ?? []);
      set({ picks, comparison: null });
      if (picks.length !== 2) return;
      try {
        const comparison = await client.compareScans(picks[0], picks[1]);
        // Only the answer to the newest picks is shown.
        if (get().picks === picks) set({ comparison });
      } catch (e) {
        if (isOpen()) notices.danger(failureLine(explainFailure("The two scans could not be compared", e)));
      }
    },

    async remove(scan) {
      try {
        await client.deleteScanRecord(scan.id);
      } catch (e) {
        // The entry stays in the list; the user is told why.
        if (isOpen()) notices.danger(failureLine(explainFailure("The saved scan was not deleted", e)));
        return false;
      }
      await get().load();
      return true;
    },
  }));
}
