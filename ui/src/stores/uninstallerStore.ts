import type { Api } from "../bridge/api";
import type { DeleteReport, InstalledApp } from "../bridge/types";
import { explainFailure, type FailureWords } from "../lib/failureWords";
import { removedText } from "../views/uninstall/apps";
import type { Notices } from "./notices";
import { createViewStore, type ViewStore } from "./viewScope";

/** What removing the chosen app will take: the app itself and the ticked leftovers. */
export interface Removal {
  removeApp: boolean;
  ticked: ReadonlySet<string>;
  confirmOpen: boolean;
  working: boolean;
  /** Why the last removal did not run; said in the panel it was started from, until dismissed. */
  failure: FailureWords | null;
}

export interface UninstallerState {
  /** The installed apps; null while the list loads or when it could not be read. */
  appList: InstalledApp[] | null;
  /** Why the last listing failed; said in the list's own panel until the next load. */
  listFailure: FailureWords | null;
  query: string;
  chosenApp: InstalledApp | null;
  removal: Removal;
  failureReport: DeleteReport | null;

  load(): Promise<void>;
  setQuery(query: string): void;
  choose(app: InstalledApp): void;
  setRemoveApp(remove: boolean): void;
  toggleLeftover(path: string): void;
  setConfirmOpen(open: boolean): void;
  /** Runs the removal; true when it ran (the panel then closes), false when it was refused. */
  remove(): Promise<boolean>;
  dismissFailures(): void;
  dismissRemovalFailure(): void;
}

/** The commands the uninstaller view sends; the page passes `api`, tests a fake. */
export type UninstallerClient = Pick<Api, "listApps" | "uninstallApp">;

/** A fresh choice offers the app and every leftover. */
const removalOf = (app: InstalledApp | null): Removal => ({
  removeApp: true,
  ticked: new Set(app?.leftovers.map((l) => l.path)),
  confirmOpen: false,
  working: false,
  failure: null,
});

/**
 * The open panel after a reload: it shows the chosen app as now listed, or closes when the app
 * is no longer there. Leftovers that are gone leave the ticks; new ones come unticked, since
 * nothing joins a removal that the user has not ticked.
 */
function reopened(state: UninstallerState, apps: InstalledApp[]): Pick<UninstallerState, "chosenApp" | "removal"> {
  const chosen = state.chosenApp;
  if (!chosen) return { chosenApp: null, removal: state.removal };
  const now = apps.find((app) => app.id === chosen.id);
  if (!now) return { chosenApp: null, removal: removalOf(null) };
  const offered = new Set(now.leftovers.map((l) => l.path));
  const ticked = new Set([...state.removal.ticked].filter((path) => offered.has(path)));
  return { chosenApp: now, removal: { ...state.removal, ticked } };
}

export function createUninstallerStore(client: UninstallerClient, notices: Notices): ViewStore<UninstallerState> {
  const patchRemoval = (state: UninstallerState, patch: Partial<Removal>) => ({ removal: { ...state.removal, ...patch } });

  return createViewStore<UninstallerState>((set, get, isOpen) => ({
    appList: null,
    listFailure: null,
    query: "",
    chosenApp: null,
    removal: removalOf(null),
    failureReport: null,

    async load() {
      set({ appList: null, listFailure: null });
      try {
        const appList = await client.listApps();
        set((s) => ({ appList, ...reopened(s, appList) }));
      } catch (e) {
        // Said in the list's panel, where the spinner was: an empty list would read as "no apps".
        set({ listFailure: explainFailure("The installed apps could not be listed", e) });
      }
    },

    setQuery(query) {
      set({ query });
    },

    choose(app) {
      // Choosing the chosen app again keeps its ticks.
      set((s) => ({ chosenApp: app, removal: s.chosenApp?.id === app.id ? s.removal : removalOf(app) }));
    },

    setRemoveApp(removeApp) {
      set((s) => patchRemoval(s, { removeApp }));
    },

    toggleLeftover(path) {
      set((s) => {
        const ticked = new Set(s.removal.ticked);
        if (!ticked.delete(path)) ticked.add(path);
        return patchRemoval(s, { ticked });
      });
    },

    setConfirmOpen(confirmOpen) {
      // The dialog stays while the removal runs.
      if (get().removal.working) return;
      set((s) => patchRemoval(s, { confirmOpen }));
    },

    async remove() {
      const { chosenApp: app, removal } = get();
      if (!app) return false;
      set((s) => patchRemoval(s, { working: true, failure: null }));
      let report: DeleteReport;
      try {
        // Named by the list the panel shows it from: the back end acts on no other.
        report = await client.uninstallApp(app.listId, app.id, removal.removeApp, [...removal.ticked]);
      } catch (e) {
        const failure = explainFailure(`${app.name} was not removed`, e);
        set((s) => patchRemoval(s, { working: false, confirmOpen: false, failure }));
        return false;
      }
      if (!isOpen()) return false;
      if (report.failures.length > 0) set({ failureReport: report });
      else notices.success(removedText(app, removal.removeApp, removal.ticked.size, report.bytesFreed));
      set({ chosenApp: null, removal: removalOf(null) });
      await get().load();
      return true;
    },

    dismissFailures() {
      set({ failureReport: null });
    },

    dismissRemovalFailure() {
      set((s) => patchRemoval(s, { failure: null }));
    },
  }));
}
