import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DupeDeleteOutcome, DupeFile, DupeGroup, DupeProgress, DupeResult, ScanSummary } from "../src/bridge/types";
import { setSizePlatform } from "../src/lib/format";
import { createDupesStore, type DupesClient } from "../src/stores/dupesStore";
import { deferred, fakeNotices } from "./support";

const file = (path: string, modified: number): DupeFile => ({ path, modified, rating: "warning" });
const group = (id: number, bytes: number, paths: string[]): DupeGroup => ({
  id,
  bytes,
  hash: "ab".repeat(32),
  files: paths.map((p, i) => file(p, i)),
});
const result = (resultId: number, groups: DupeGroup[]): DupeResult => ({
  root: "/r",
  groups,
  wastedBytes: 0,
  filesScanned: 5,
  cancelled: false,
  resultId,
  unreadableDirs: 0,
  unreadableFiles: 0,
});
const FIRST = result(7, [group(0, 1000, ["/r/a", "/r/b"]), group(1, 50, ["/r/c", "/r/d", "/r/e"])]);

function fakes() {
  const client = {
    findDupes: vi.fn(async (_root: string, _min: number, _onProgress?: (p: DupeProgress) => void) => FIRST),
    deleteDupes: vi.fn(
      async (): Promise<DupeDeleteOutcome> => ({
        report: { bytesFreed: 1024, filesDeleted: 2, foldersDeleted: 0, failures: [], cancelled: false },
        result: result(8, []),
        summary: null,
      }),
    ),
    pickFolder: vi.fn(async (): Promise<string | null> => "/picked"),
    cancelJob: vi.fn(async () => null),
  } satisfies DupesClient;
  const notices = fakeNotices();
  const scanChanged = vi.fn((_summary: ScanSummary) => {});
  return { client, notices, scanChanged, store: createDupesStore(client, notices, scanChanged) };
}

describe("dupes store", () => {
  beforeEach(() => setSizePlatform("linux"));

  it("searches with the chosen minimum in bytes and drops progress that trails the answer", async () => {
    const { client, store } = fakes();
    const answer = deferred<DupeResult>();
    let report: ((p: DupeProgress) => void) | undefined;
    client.findDupes.mockImplementationOnce(async (_root, _min, onProgress) => {
      report = onProgress;
      return answer.promise;
    });
    store.getState().setMinSize(0.1);
    const done = store.getState().search("/r");
    report?.({ stage: "fullHash", done: 1, total: 2 });
    expect(store.getState()).toMatchObject({ busy: true, progress: { stage: "fullHash" } });
    expect(client.findDupes).toHaveBeenCalledWith("/r", 100_000, expect.any(Function));

    answer.resolve(FIRST);
    await done;
    report?.({ stage: "done", done: 2, total: 2 });
    expect(store.getState()).toMatchObject({ busy: false, progress: null, result: FIRST, searchedMinSize: 0.1 });
  });

  it("keeps a failed search's folder and reason to show in the view, once (no toast); a failed picker searches nothing", async () => {
    const { client, notices, store } = fakes();
    client.findDupes.mockRejectedValueOnce("No such file or directory (os error 2)");
    await store.getState().search("/gone");
    expect(store.getState()).toMatchObject({
      busy: false,
      result: null,
      searchError: {
        root: "/gone",
        words: {
          what: "This folder could not be searched: it is no longer there.",
          advice: "It may have been moved or deleted. Rescan to see the disk as it is now.",
          detail: "No such file or directory (os error 2)",
        },
      },
    });
    expect(notices.danger).not.toHaveBeenCalled();

    client.pickFolder.mockRejectedValueOnce("no portal");
    await store.getState().chooseAndSearch();
    client.pickFolder.mockResolvedValueOnce(null);
    await store.getState().chooseAndSearch();
    expect(client.findDupes).toHaveBeenCalledTimes(1);
    await store.getState().chooseAndSearch();
    expect(client.findDupes).toHaveBeenLastCalledWith("/picked", 1_000_000, expect.any(Function));
  });

  it("deletes the ticks in tick order for the list shown, then shows the new list without ticks", async () => {
    const { client, notices, store } = fakes();
    await store.getState().search("/r");
    const s = store.getState();
    s.toggle(1, 2);
    s.toggle(0, 1);
    s.toggle(0, 0); // would leave the group without a copy
    expect(notices.warning).toHaveBeenCalledWith("At least one copy must be kept.");
    s.openConfirm();
    expect(store.getState().confirmed).toEqual({ count: 2, bytes: 1050 });

    await store.getState().deleteSelected();
    expect(client.deleteDupes).toHaveBeenCalledWith(7, [
      { group: 1, index: 2 },
      { group: 0, index: 1 },
    ]);
    expect(store.getState()).toMatchObject({ confirmOpen: false, deleting: false, result: { resultId: 8 } });
    expect(store.ticks.getState().selected.size).toBe(0);
    expect(notices.success).toHaveBeenCalledWith("Freed 1.0 KB");
  });

  it("keeps list and ticks when the delete is refused, and shows failures instead of a success", async () => {
    const { client, notices, store } = fakes();
    await store.getState().search("/r");
    store.getState().keep("oldest");
    client.deleteDupes.mockRejectedValueOnce("Run a duplicate scan first.");
    await store.getState().deleteSelected();
    expect(notices.danger).toHaveBeenCalledWith("Nothing was deleted: no duplicate search is loaded. Search for duplicates first.");
    expect(store.getState().result).toBe(FIRST);
    expect([...store.ticks.getState().selected]).toEqual(["0:1", "1:1", "1:2"]);

    const failures = [{ path: "/r/b", reason: "inUse" as const, message: "busy", kept: null }];
    client.deleteDupes.mockResolvedValueOnce({
      report: { bytesFreed: 0, filesDeleted: 0, foldersDeleted: 0, failures, cancelled: false },
      result: FIRST,
      summary: null,
    });
    await store.getState().deleteSelected();
    expect(store.getState().failureReport?.failures).toEqual(failures);
    expect(notices.success).not.toHaveBeenCalled();
  });

  it("hands Disk Usage the loaded scan that a delete changed, even once the view was left", async () => {
    const { client, scanChanged, store } = fakes();
    await store.getState().search("/r");
    store.getState().keep("oldest");
    await store.getState().deleteSelected();
    expect(scanChanged).not.toHaveBeenCalled(); // no scan loaded

    const summary = { root: { id: 0, totalBytes: 5 } } as unknown as ScanSummary;
    const answer = deferred<DupeDeleteOutcome>();
    client.deleteDupes.mockReturnValueOnce(answer.promise);
    store.getState().keep("oldest");
    const deleting = store.getState().deleteSelected();
    store.close();
    answer.resolve({ report: { bytesFreed: 1, filesDeleted: 1, foldersDeleted: 0, failures: [], cancelled: false }, result: FIRST, summary });
    await deleting;
    expect(scanChanged).toHaveBeenCalledExactlyOnceWith(summary);
  });

  it("ignores answers that arrive after the view was left", async () => {
    const { client, notices, store } = fakes();
    const found = deferred<DupeResult>();
    client.findDupes.mockReturnValueOnce(found.promise);
    const searching = store.getState().search("/r");
    store.close();
    found.reject("cancelled");
    await searching;
    expect(notices.danger).not.toHaveBeenCalled();
    expect(store.getState()).toMatchObject({ busy: true, searchError: null });
  });
});
