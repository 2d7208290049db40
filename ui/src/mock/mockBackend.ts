import { BACKEND_MESSAGES } from "../bridge/backendMessages";
import { EVENT_INTERNALS, HOST_BRIDGE, type Callback, type HostBridge } from "../bridge/host";
import type { DeleteReport, DupSelection, InstalledApp, Rating, ScanRecord, SortDir, SortKey } from "../bridge/types";
import {
  SAMPLE_HOME,
  appsInUse,
  sampleApps,
  sampleComparison,
  sampleDupes,
  sampleDupesAfterDelete,
  sampleScans,
} from "./sample";
import { MockRejection, SampleScan } from "./sampleScan";

type Args = Record<string, unknown>;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * What a page (a browser test, say) may tell the sample back end, to see the states the
 * program's own back end reaches: a command that fails, a folder the user picks.
 */
export interface MockControls {
  /** The next call of `command` is refused with `message`, as the back end words its refusals. */
  failNext(command: string, message: string): void;
  /** The folder the next `pick_folder` answers; null is a cancelled picker. */
  pickNext(path: string | null): void;
  /** The next scan is shown but not saved in History, for `reason`. */
  unsavedNext(reason: string): void;
  /** How many calls are still being answered (a held delete aside): a page at rest has none. */
  pending(): number;
  /**
   * The next `delete_safe` says it is halfway (half the chosen folders' files and bytes), then
   * waits for `releaseDelete`: the running delete, held still for as long as a page looks at it.
   */
  holdNextDelete(): void;
  releaseDelete(): void;
}

export const MOCK_CONTROLS = "__HALVEX_MOCK__";

declare global {
  interface Window {
    [MOCK_CONTROLS]?: MockControls;
  }
}

/** Older first: by start time, then by id, as the back end orders the two scans it compares. */
const olderFirst = (a: ScanRecord, b: ScanRecord) =>
  a.startedAt < b.startedAt || (a.startedAt === b.startedAt && a.id < b.id) ? [a, b] : [b, a];

/** Sends `message` as the `index`th message of the channel that an argument names ("__CHANNEL__:<id>"). */
type Send = (channel: unknown, index: number, message: unknown) => void;

/** Answers every command from the sample; a rejection carries a plain string like the real one. */
function createHandler(send: Send) {
  let scan = new SampleScan();
  // The id of the duplicate list the back end keeps; each search or delete hands out a new one.
  let dupesId = 0;
  let scans = sampleScans();
  let apps: InstalledApp[] = sampleApps();
  let appLoads = 0;
  // The id of the app list the back end keeps; each load hands out a new one.
  let appsId = 0;
  const refusals = new Map<string, string>();
  const picks: (string | null)[] = [];
  let unsavedReason: string | null = null;
  let pending = 0;
  let holdDelete = false;
  let releaseHeld: (() => void) | null = null;

  const controls: MockControls = {
    failNext: (command, message) => void refusals.set(command, message),
    pickNext: (path) => void picks.push(path),
    unsavedNext: (reason) => void (unsavedReason = reason),
    pending: () => pending,
    holdNextDelete: () => void (holdDelete = true),
    releaseDelete: () => {
      releaseHeld?.();
      releaseHeld = null;
    },
  };

  /** Says the delete of `ids` is halfway, then waits to be released. */
  const heldHalfway = (ids: number[], channel: unknown) => {
    const chosen = ids.map((id) => scan.view(id));
    const files = chosen.reduce((sum, node) => sum + node.totalFiles, 0);
    const bytes = chosen.reduce((sum, node) => sum + node.totalBytes, 0);
    send(channel, 0, { filesDeleted: Math.floor(files / 2), bytesFreed: Math.floor(bytes / 2), current: chosen[0]?.path ?? "" });
    // Held still on purpose, the page is at rest while it is looked at.
    pending -= 1;
    return new Promise<void>((resolve) => (releaseHeld = resolve)).then(() => void (pending += 1));
  };

  const commands: Record<string, (args: Args) => unknown> = {
    app_info: () => ({
      version: "0.1.0",
      platform: "macos",
      homeDir: SAMPLE_HOME,
      rulesVersion: 1,
      material: "none",
      historyFile: `${SAMPLE_HOME}/.config/com.halvex.app/halvex.db`,
    }),
    pick_folder: () => (picks.length > 0 ? picks.shift() : SAMPLE_HOME),
    start_scan: async () => {
      scan = new SampleScan();
      await sleep(600);
      const historyError = unsavedReason;
      unsavedReason = null;
      return { ...scan.summary(), historyError };
    },
    cancel_job: () => null,
    get_summary: () => scan.summary(),
    get_children: (a) => scan.children(a.id as number, a.sort as SortKey, a.dir as SortDir),
    get_node: (a) => scan.view(a.id as number),
    get_ancestors: (a) => scan.ancestors(a.id as number),
    set_mark: (a) => scan.setMark(a.id as number, (a.rating ?? null) as Rating | null),
    list_files: (a) => scan.files(a.id as number),
    delete_safe: async (a) => {
      if (holdDelete) {
        holdDelete = false;
        await heldHalfway(a.ids as number[], a.onProgress);
      }
      const report = scan.deleteSafe(a.ids as number[]);
      await sleep(300);
      return { report, summary: scan.summary() };
    },
    delete_file: (a) => {
      const report = scan.deleteFile(a.id as number, a.name as string, (a.confirm ?? null) as string | null);
      return { report, summary: scan.summary() };
    },
    reveal: () => null,
    list_scans: () => scans,
    compare_scans: (a) => {
      const first = scans.find((s) => s.id === a.a);
      const second = scans.find((s) => s.id === a.b);
      if (!first || !second || first.root !== second.root) return null;
      const [older, newer] = olderFirst(first, second);
      return { ...sampleComparison(), older, newer };
    },
    delete_scan_record: (a) => {
      scans = scans.filter((s) => s.id !== a.id);
      return null;
    },
    find_dupes: async (a) => {
      const root = a.root as string;
      await sleep(500);
      // The sample's duplicates lie in the home folder; any folder inside it is searched as
      // having none, unless it cannot be listed, and counts the folders inside it it cannot list.
      if (root !== SAMPLE_HOME) {
        const folder = scan.folderAt(root);
        const unread = (reason: string) => new MockRejection(`could not read the folder ${root}: ${reason}`);
        if (!folder) throw unread(BACKEND_MESSAGES.noSuchFile);
        if (folder.issue) throw unread(BACKEND_MESSAGES.permissionDenied);
        return { ...sampleDupesAfterDelete(), root, resultId: ++dupesId, unreadableDirs: scan.unreadableCount(root) };
      }
      return { ...sampleDupes(), resultId: ++dupesId, unreadableDirs: scan.unreadableCount() };
    },
    delete_dupes: (a) => {
      if (dupesId === 0) throw new MockRejection(BACKEND_MESSAGES.noDupes);
      if (a.resultId !== dupesId) throw new MockRejection(BACKEND_MESSAGES.dupesChanged);
      const [first] = (a.selections as DupSelection[]) ?? [];
      const group = sampleDupes().groups.find((g) => g.id === first?.group);
      return {
        report: {
          bytesFreed: group?.bytes ?? 0,
          filesDeleted: 1,
          foldersDeleted: 0,
          failures: [],
          cancelled: false,
        },
        result: { ...sampleDupesAfterDelete(), resultId: ++dupesId },
        summary: null,
      };
    },
    list_apps: () => {
      appLoads += 1;
      if (appLoads > 1) apps = appsInUse(apps);
      appsId += 1;
      apps = apps.map((app) => ({ ...app, listId: appsId }));
      return apps;
    },
    uninstall_app: async (a) => {
      const app = apps.find((x) => x.id === a.id);
      if (!app) throw new MockRejection(BACKEND_MESSAGES.appNotFound);
      if (a.listId !== appsId) throw new MockRejection(BACKEND_MESSAGES.appsChanged);
      const chosen = app.leftovers.filter((l) => (a.leftovers as string[]).includes(l.path));
      await sleep(300);
      const appBytes = a.removeApp && app.method === "deleteBundle" ? app.bytes : 0;
      apps = apps.flatMap((x) => {
        if (x.id !== app.id) return [x];
        return a.removeApp ? [] : [{ ...x, leftovers: x.leftovers.filter((l) => !chosen.includes(l)) }];
      });
      const report: DeleteReport = {
        bytesFreed: chosen.reduce((sum, l) => sum + l.bytes, appBytes),
        filesDeleted: chosen.length,
        foldersDeleted: 0,
        failures: [],
        cancelled: false,
      };
      return report;
    },
  };

  const handle = async (command: string, args: Args): Promise<unknown> => {
    const run = commands[command];
    if (!run) return null;
    const refusal = refusals.get(command);
    if (refusal !== undefined) {
      refusals.delete(command);
      throw refusal;
    }
    pending += 1;
    try {
      return await run(args);
    } catch (e) {
      throw e instanceof MockRejection ? e.message : e;
    } finally {
      pending -= 1;
    }
  };
  return { handle, controls };
}

/**
 * Installs a stand-in for the window shell's host bridge, for running the page in a plain
 * browser. Arguments and answers cross as JSON text, as they do in the program, so a channel
 * reaches the handler as its "__CHANNEL__:<id>" string and the page never shares the sample's
 * objects.
 */
export function installMockBackend(): void {
  const target = window as unknown as Record<string, unknown>;
  target[HOST_BRIDGE] ??= {};
  target[EVENT_INTERNALS] ??= {};
  const bridge = target[HOST_BRIDGE] as HostBridge;
  const callbacks = new Map<number, Callback>();
  const send: Send = (channel, index, message) => callbacks.get(Number(String(channel).split(":")[1]))?.({ index, message });
  const { handle, controls } = createHandler(send);
  target[MOCK_CONTROLS] = controls;

  const unregisterCallback = (id: number) => {
    callbacks.delete(id);
  };

  Object.assign(bridge, {
    invoke: async (command: string, args: unknown = {}) => {
      const answer = await handle(command, JSON.parse(JSON.stringify(args)) as Args);
      return answer === undefined ? null : JSON.parse(JSON.stringify(answer));
    },
    transformCallback: (fn: Callback, once = false) => {
      let id: number;
      do id = crypto.getRandomValues(new Uint32Array(1))[0];
      while (callbacks.has(id));
      callbacks.set(
        id,
        once
          ? (payload) => {
              unregisterCallback(id);
              fn(payload);
            }
          : fn,
      );
      return id;
    },
    unregisterCallback,
    runCallback: (id: number, payload: unknown) => {
      const fn = callbacks.get(id);
      if (fn) fn(payload);
      else console.warn(`[halvex] no callback registered with id ${id}`);
    },
    callbacks,
    metadata: {
      currentWindow: { label: "main" },
      currentWebview: { windowLabel: "main", label: "main" },
    },
  } satisfies HostBridge);

  Object.assign(target[EVENT_INTERNALS] as object, {
    unregisterListener: (_event: string, eventId: number) => unregisterCallback(eventId),
  });
}
