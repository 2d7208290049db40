import { EVENT_INTERNALS, HOST_BRIDGE, type Callback, type HostBridge } from "../bridge/host";
import type { DupSelection, Rating, SortDir, SortKey } from "../bridge/types";
import {
  SAMPLE_HOME,
  sampleApps,
  sampleComparison,
  sampleDupes,
  sampleDupesAfterDelete,
  sampleScans,
  sampleUninstallReport,
} from "./sample";
import { MockRejection, SampleScan } from "./sampleScan";

type Args = Record<string, unknown>;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Answers every command from the sample; a rejection carries a plain string like the real one. */
function createHandler() {
  let scan = new SampleScan();
  // The id of the duplicate list the back end keeps; each search or delete hands out a new one.
  let dupesId = 0;

  const commands: Record<string, (args: Args) => unknown> = {
    app_info: () => ({ version: "0.1.0", platform: "macos", homeDir: SAMPLE_HOME, rulesVersion: 1, material: "none" }),
    pick_folder: () => SAMPLE_HOME,
    start_scan: async () => {
      scan = new SampleScan();
      await sleep(600);
      return scan.summary();
    },
    cancel_job: () => null,
    get_summary: () => scan.summary(),
    get_children: (a) => scan.children(a.id as number, a.sort as SortKey, a.dir as SortDir),
    get_node: (a) => scan.view(a.id as number),
    get_ancestors: (a) => scan.ancestors(a.id as number),
    set_mark: (a) => scan.setMark(a.id as number, (a.rating ?? null) as Rating | null),
    list_files: (a) => scan.files(a.id as number),
    delete_safe: async (a) => {
      const report = scan.deleteSafe(a.ids as number[]);
      await sleep(300);
      return { report, summary: scan.summary() };
    },
    delete_file: (a) => {
      const report = scan.deleteFile(a.id as number, a.name as string, (a.confirm ?? null) as string | null);
      return { report, summary: scan.summary() };
    },
    reveal: () => null,
    list_scans: () => sampleScans(),
    compare_scans: () => sampleComparison(),
    delete_scan_record: () => null,
    find_dupes: async () => {
      await sleep(500);
      return { ...sampleDupes(), resultId: ++dupesId };
    },
    delete_dupes: (a) => {
      if (dupesId === 0) throw new MockRejection("Run a duplicate scan first.");
      if (a.resultId !== dupesId) throw new MockRejection("The duplicate list changed; search again.");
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
      };
    },
    list_apps: () => sampleApps(),
    uninstall_app: async () => {
      await sleep(300);
      return sampleUninstallReport();
    },
  };

  return async (command: string, args: Args): Promise<unknown> => {
    const run = commands[command];
    if (!run) return null;
    try {
      return await run(args);
    } catch (e) {
      throw e instanceof MockRejection ? e.message : e;
    }
  };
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
  const handle = createHandler();
  const callbacks = new Map<number, Callback>();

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
