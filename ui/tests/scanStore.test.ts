import { beforeEach, describe, expect, it, vi } from "vitest";
import type {
  ChildrenPage,
  DeleteFailure,
  DeleteOutcome,
  DeleteReport,
  FileEntry,
  NodeView,
  Rating,
  ScanAnswer,
  ScanSummary,
} from "../src/bridge/types";
import { setSizePlatform } from "../src/lib/format";
import { createScanStore, PAGE_SIZE, type ScanClient } from "../src/stores/scanStore";
import { node as fixtureNode } from "./diskUsage/fixtures";
import { deferred, fakeNotices } from "./support";

const node = (id: number, rating: Rating = "safe"): NodeView => fixtureNode(id, { rating });

const summaryOf = (rootId = 0, extra: Partial<ScanSummary> = {}): ScanSummary => ({
  root: node(rootId, "warning"),
  totalBytes: 0,
  totalFiles: 0,
  totalDirs: 0,
  unreadableDirs: 0,
  byRating: { safe: 0, warning: 0, critical: 0 },
  reclaimableBytes: 0,
  largest: [],
  scanMs: 0,
  cancelled: false,
  ...extra,
});

const answerOf = (extra: Partial<ScanSummary> = {}, historyError: string | null = null): ScanAnswer => ({
  ...summaryOf(0, extra),
  historyError,
});

const report = (failures: number, cancelled = false): DeleteReport => ({
  bytesFreed: 0,
  filesDeleted: 0,
  foldersDeleted: 0,
  failures: Array.from({ length: failures }, () => ({ path: "/x", reason: "inUse" as const, message: "m", kept: null })),
  cancelled,
});

const outcomeOf = (failures: DeleteFailure[] = []): DeleteOutcome => ({
  report: { bytesFreed: 4096, filesDeleted: 1, foldersDeleted: 1, failures, cancelled: false },
  summary: summaryOf(0, { totalBytes: 1 }),
});

/** A fake back end: children per folder id (missing ids reject), answers set per test. */
function fakeClient(tree: Record<number, NodeView[]>) {
  const client = {
    startScan: vi.fn<ScanClient["startScan"]>(async () => answerOf()),
    pickFolder: vi.fn<ScanClient["pickFolder"]>(async () => "/picked"),
    getChildren: vi.fn<ScanClient["getChildren"]>(async (id) => {
      const items = tree[id];
      if (!items) throw "That folder is no longer in the scan.";
      return { total: items.length, items };
    }),
    getAncestors: vi.fn<ScanClient["getAncestors"]>(async (id) => [0, id]),
    setMark: vi.fn<ScanClient["setMark"]>(async () => summaryOf()),
    cancelJob: vi.fn<ScanClient["cancelJob"]>(async () => null),
    listFiles: vi.fn<ScanClient["listFiles"]>(async () => []),
    deleteSafe: vi.fn<ScanClient["deleteSafe"]>(async () => outcomeOf()),
    deleteFile: vi.fn<ScanClient["deleteFile"]>(async () => outcomeOf()),
    reveal: vi.fn<ScanClient["reveal"]>(async () => null),
  } satisfies ScanClient;
  return { client, notices: fakeNotices() };
}

const TREE = { 0: [node(1), node(2, "warning"), node(3)], 1: [node(11), node(12)], 3: [node(31)] };

async function readyStore(tree: Record<number, NodeView[]> = TREE) {
  const fake = fakeClient(tree);
  const store = createScanStore(fake.client, fake.notices);
  await store.getState().startScan("/r");
  return { store, ...fake };
}

describe("startScan", () => {
  it("shows progress, then the summary and the root's children", async () => {
    const { client } = fakeClient(TREE);
    const answer = deferred<ScanAnswer>();
    client.startScan.mockImplementationOnce(async (_root, onProgress) => {
      onProgress?.({ files: 1, dirs: 1, bytes: 4096, current: "/r/a" });
      return answer.promise;
    });
    const store = createScanStore(client, fakeNotices());
    const done = store.getState().startScan("/r");

    expect(store.getState().phase).toBe("scanning");
    expect(store.getState().root).toBe("/r");
    expect(store.getState().progress).toEqual({ files: 1, dirs: 1, bytes: 4096, current: "/r/a" });

    answer.resolve(answerOf({ cancelled: true }));
    await done;
    const s = store.getState();
    expect(s.phase).toBe("ready");
    expect(s.summary?.cancelled).toBe(true);
    expect(s.children.get(0)?.map((n) => n.id)).toEqual([1, 2, 3]);
    expect(client.getChildren).toHaveBeenCalledWith(0, "size", "desc", 0, 5000);
  });

  it("clears the previous scan but keeps the sort and the last report", async () => {
    const { store, client } = await readyStore();
    await store.getState().setSort("name");
    await store.getState().toggleExpand(1);
    store.getState().toggleTick(node(1));
    store.getState().showMore(0);
    store.getState().focus(1);
    store.setState({ lastReport: report(1) });

    const answer = deferred<ScanAnswer>();
    client.startScan.mockImplementationOnce(() => answer.promise);
    const done = store.getState().startScan("/other");
    const s = store.getState();
    expect([s.summary, s.focused, s.progress, s.error]).toEqual([null, null, null, null]);
    expect([s.children.size, s.shown.size, s.expanded.size, s.ticked.size]).toEqual([0, 0, 0, 0]);
    expect([s.sort, s.dir, s.lastReport?.failures.length]).toEqual(["name", "asc", 1]);

    answer.resolve(answerOf());
    await done;
    expect(client.getChildren).toHaveBeenLastCalledWith(0, "name", "asc", 0, 5000);
  });

  it("keeps saying, in words, that the loaded scan was not saved, and counts such scans for History", async () => {
    const { client } = fakeClient(TREE);
    const store = createScanStore(client, fakeNotices());
    await store.getState().startScan("/r");
    expect([store.getState().unsaved, store.getState().notSaved]).toEqual([null, null]);

    const reason = "database error: attempt to write a readonly database";
    client.startScan.mockResolvedValueOnce(answerOf({ totalBytes: 7 }, reason));
    await store.getState().startScan("/r");
    expect(store.getState().unsaved).toEqual({
      what: "This scan was not saved, so History will not list it: Halvex's history file is read-only.",
      advice: "Make Halvex's history file writable for your account, then try again.",
      detail: reason,
    });
    expect(store.getState().phase).toBe("ready");
    expect(store.getState().summary).toEqual(summaryOf(0, { totalBytes: 7 }));
    // Still said after other actions on the same scan.
    await store.getState().mark(1, "safe");
    await store.getState().toggleExpand(1);
    expect(store.getState().unsaved?.detail).toBe(reason);

    // A saved scan takes the line away; Close does too. History keeps the count of the session.
    client.startScan.mockResolvedValueOnce(answerOf({}, "database error: database or disk is full"));
    await store.getState().startScan("/r");
    store.getState().reset();
    expect(store.getState().unsaved).toBeNull();
    await store.getState().startScan("/r");
    expect(store.getState().unsaved).toBeNull();
    expect(store.getState().notSaved).toEqual({ count: 2, reason: "database error: database or disk is full" });
  });

  it("counts the finished scans of folders it could not read, which are never saved, for History", async () => {
    const { client } = fakeClient(TREE);
    const store = createScanStore(client, fakeNotices());
    const unreadRoot = { ...node(0, "warning"), issue: "permissionDenied" as const };
    for (const [root, cancelled] of [
      [node(0, "warning"), false],
      [unreadRoot, true], // stopped: not saved for that reason, not this one
      [unreadRoot, false],
    ] as const) {
      client.startScan.mockResolvedValueOnce(answerOf({ root, cancelled }));
      await store.getState().startScan("/r");
    }
    expect(store.getState()).toMatchObject({ unreadScans: 1, notSaved: null, unsaved: null });
  });

  it("returns to the start screen with the rejection's text", async () => {
    const { client } = fakeClient(TREE);
    client.startScan.mockRejectedValueOnce("A scan is already running.");
    const store = createScanStore(client, fakeNotices());
    await store.getState().startScan("/r");
    expect(store.getState().phase).toBe("idle");
    expect(store.getState().error).toEqual({
      what: "The folder could not be scanned: a scan is already running.",
      advice: "Wait for it to finish, or stop it, then try again.",
      detail: null,
    });
  });

  it("keeps the summary when the first children fetch fails", async () => {
    const { store } = await readyStore({});
    expect(store.getState().phase).toBe("idle");
    expect(store.getState().error?.what).toBe("The folder could not be scanned: the folder is no longer in the scan.");
    expect(store.getState().summary).not.toBeNull();
  });
});

describe("cancel and reset", () => {
  it("cancel only sends cancel_job and lets its failure through", async () => {
    const { store, client } = await readyStore();
    const before = store.getState();
    await store.getState().cancel();
    expect(client.cancelJob).toHaveBeenCalledTimes(1);
    expect(store.getState()).toBe(before);

    client.cancelJob.mockRejectedValueOnce("gone");
    await expect(store.getState().cancel()).rejects.toBe("gone");
  });

  it("reset goes back to the start screen and keeps root, shown and sort", async () => {
    const { store, client } = await readyStore();
    store.getState().showMore(0);
    const calls = client.getChildren.mock.calls.length;
    store.getState().reset();
    const s = store.getState();
    expect([s.phase, s.summary, s.children.size, s.root, s.shown.get(0)]).toEqual(["idle", null, 0, "/r", 1000]);
    expect(client.getChildren.mock.calls.length).toBe(calls);
  });
});

describe("tree state", () => {
  it("expands with one fetch, collapses keeping the children, and retries after a failure", async () => {
    const { store, client } = await readyStore();
    await store.getState().toggleExpand(1);
    expect(store.getState().children.get(1)?.map((n) => n.id)).toEqual([11, 12]);
    await store.getState().toggleExpand(1);
    expect(store.getState().expanded.has(1)).toBe(false);
    await store.getState().toggleExpand(1);
    expect(client.getChildren.mock.calls.filter(([id]) => id === 1)).toHaveLength(1);

    await store.getState().toggleExpand(2);
    expect(store.getState().actionFailure?.what).toBe("The folders inside “n2” could not be listed: the folder is no longer in the scan.");
    expect(store.getState().error).toBeNull();
    expect(store.getState().expanded.has(2)).toBe(true);
    expect(store.getState().children.has(2)).toBe(false);
  });

  it("showMore adds a page each time", async () => {
    const { store } = await readyStore();
    store.getState().showMore(3);
    store.getState().showMore(3);
    expect(store.getState().shown.get(3)).toBe(3 * PAGE_SIZE);
  });

  it("ticks only folders rated Safe including everything inside", async () => {
    const { store } = await readyStore();
    store.getState().toggleTick(node(2, "warning"));
    store.getState().toggleTick(node(4, "critical"));
    expect(store.getState().ticked.size).toBe(0);
    store.getState().toggleTick(node(1));
    expect([...store.getState().ticked]).toEqual([1]);
    store.getState().toggleTick(node(1));
    expect(store.getState().ticked.size).toBe(0);
  });

  it.each([
    ["name", undefined, "asc"],
    ["size", undefined, "desc"],
    ["rating", undefined, "desc"],
    ["size", "asc", "asc"],
  ] as const)("setSort(%s, %s) sets direction %s", async (key, given, dir) => {
    const { store } = await readyStore();
    await store.getState().setSort(key, given);
    expect([store.getState().sort, store.getState().dir]).toEqual([key, dir]);
  });

  it("setSort on the start screen sends nothing", async () => {
    const { client } = fakeClient(TREE);
    const store = createScanStore(client, fakeNotices());
    await store.getState().setSort("name");
    expect(store.getState().sort).toBe("name");
    expect(client.getChildren).not.toHaveBeenCalled();
  });
});

describe("mark and applyChange", () => {
  it("mark sends set_mark and refetches every open list", async () => {
    const { store, client } = await readyStore();
    await store.getState().toggleExpand(1);
    client.getChildren.mockClear();
    const fresh = summaryOf(0, { reclaimableBytes: 77 });
    client.setMark.mockResolvedValueOnce(fresh);

    await store.getState().mark(1, "warning");
    expect(client.setMark).toHaveBeenCalledWith(1, "warning");
    expect(client.getChildren.mock.calls.map(([id]) => id).sort()).toEqual([0, 1]);
    expect(store.getState().summary).toBe(fresh);
  });

  it.each([
    [
      "critical" as const,
      "database error: attempt to write a readonly database",
      "“n1” was not marked Critical: Halvex's history file is read-only.",
    ],
    [null, "database error: database or disk is full", "Your mark on “n1” was not cleared: the disk is full."],
  ])("a failed mark (%s) is said in words in the result view until dismissed, and changes nothing", async (rating, raw, what) => {
    const { store, client } = await readyStore();
    client.getChildren.mockClear();
    client.setMark.mockRejectedValueOnce(raw);
    const summary = store.getState().summary;
    await store.getState().mark(1, rating);
    expect(store.getState().actionFailure).toMatchObject({ what, detail: raw, path: null });
    // Not on the start screen, which the user does not see.
    expect(store.getState().error).toBeNull();
    expect(store.getState().summary).toBe(summary);
    expect(client.getChildren).not.toHaveBeenCalled();

    await store.getState().mark(1, "safe");
    expect(store.getState().actionFailure).not.toBeNull();
    store.getState().dismissFailure();
    expect(store.getState().actionFailure).toBeNull();
  });

  it("drops ticks that are hidden, gone or no longer Safe, and collapses folders that failed", async () => {
    const tree: Record<number, NodeView[]> = { ...TREE, 1: [node(11), node(12)] };
    const { store } = await readyStore(tree);
    await store.getState().toggleExpand(1);
    await store.getState().toggleExpand(3);
    await store.getState().toggleExpand(11); // 11 has no children list: its refetch will fail
    for (const id of [3, 11, 12, 31]) store.getState().toggleTick(node(id));

    tree[1] = [node(11), node(12, "warning")]; // 12 became Warning through a mark
    tree[0] = [node(1), node(2, "warning")]; // 3 is gone with its child 31
    delete tree[3];
    await store.getState().applyChange(summaryOf());

    const s = store.getState();
    expect([...s.children.keys()].sort()).toEqual([0, 1]);
    expect([...s.expanded]).toEqual([1]);
    expect([...s.ticked]).toEqual([11]);
  });

  it("keeps a folder expanded inside a collapsed parent and refetches it", async () => {
    const { store, client } = await readyStore({ ...TREE, 11: [node(111)] });
    await store.getState().toggleExpand(1);
    await store.getState().toggleExpand(11);
    await store.getState().toggleExpand(1);
    client.getChildren.mockClear();
    await store.getState().applyChange(summaryOf());
    expect(client.getChildren.mock.calls.map(([id]) => id).sort()).toEqual([0, 11]);
    expect([...store.getState().expanded]).toEqual([11]);
    expect(store.getState().children.has(1)).toBe(false);
  });

  it.each([
    ["a clean report keeps the older one", report(0), "older"],
    ["a report with failures replaces it", report(2), "new"],
    ["a stopped report without failures replaces it", report(0, true), "new"],
    ["no report keeps it", undefined, "older"],
  ])("%s", async (_name, given, expected) => {
    const { store } = await readyStore();
    const older = report(1);
    store.setState({ lastReport: older });
    await store.getState().applyChange(summaryOf(), given);
    expect(store.getState().lastReport).toBe(expected === "older" ? older : given);
  });

  it("does nothing at all with a null summary", async () => {
    const { store, client } = await readyStore();
    client.getChildren.mockClear();
    const before = store.getState();
    await store.getState().applyChange(null, report(3));
    expect(store.getState()).toBe(before);
    expect(client.getChildren).not.toHaveBeenCalled();
  });

  it("leaves a failed root fetch without rows until the next refresh", async () => {
    const tree: Record<number, NodeView[]> = { ...TREE };
    const { store } = await readyStore(tree);
    delete tree[0];
    await store.getState().applyChange(summaryOf(0, { totalBytes: 5 }));
    expect(store.getState().children.has(0)).toBe(false);
    expect(store.getState().summary?.totalBytes).toBe(5);
  });
});

const failure = (reason: DeleteFailure["reason"]): DeleteFailure => ({ path: "/r/x", reason, message: "m", kept: null });
const fileNamed = (name: string): FileEntry => ({ name, bytes: 10, modified: null, isLink: false });

describe("deletes", () => {
  beforeEach(() => setSizePlatform("linux"));

  it("deleteFolders sends the ids, clears the ticks before the tree refreshes, then tells what was left in place", async () => {
    const { store, client, notices } = await readyStore();
    store.getState().toggleTick(node(1));
    store.getState().toggleTick(node(3));
    const refetch = deferred<ChildrenPage>();
    client.getChildren.mockReturnValueOnce(refetch.promise);
    const onProgress = vi.fn();

    const done = store.getState().deleteFolders([1, 3], onProgress);
    await vi.waitFor(() => expect(store.getState().ticked.size).toBe(0));
    expect(client.deleteSafe).toHaveBeenCalledWith([1, 3], onProgress);
    // Nothing is told until the tree shows the answer.
    expect(notices.success).not.toHaveBeenCalled();
    refetch.resolve({ total: 1, items: [node(2, "warning")] });
    expect(await done).toBe(true);
    expect(store.getState().summary?.totalBytes).toBe(1);
    expect(store.getState().children.get(0)?.map((n) => n.id)).toEqual([2]);
    expect(notices.success).toHaveBeenCalledWith("Freed 4.1 KB");

    // A folder left in place is skipped; one already gone is not.
    client.deleteSafe.mockResolvedValueOnce(outcomeOf([failure("inUse"), failure("notFound")]));
    expect(await store.getState().deleteFolders([2], vi.fn())).toBe(true);
    expect(notices.warning).toHaveBeenCalledWith("Freed 4.1 KB; 1 item skipped");
    expect(store.getState().lastReport?.failures).toHaveLength(2);
  });

  it.each([
    ["deleteFolders", (s: ReturnType<typeof createScanStore>) => s.getState().deleteFolders([1], vi.fn())],
    ["deleteFile", (s: ReturnType<typeof createScanStore>) => s.getState().deleteFile(1, "a", null)],
  ] as const)("a refused %s tells why and changes nothing", async (_name, send) => {
    const { store, client, notices } = await readyStore();
    client.deleteSafe.mockRejectedValueOnce("No scan loaded. Run a scan first.");
    client.deleteFile.mockRejectedValueOnce("No scan loaded. Run a scan first.");
    store.getState().toggleTick(node(1));
    store.setState({ files: { folderId: 1, list: [fileNamed("a")], error: null } });
    const before = store.getState();
    client.getChildren.mockClear();

    expect(await send(store)).toBe(false);
    expect(notices.danger).toHaveBeenCalledWith("Nothing was deleted: no scan is loaded. Run a scan first.");
    expect(store.getState()).toBe(before);
    expect(client.getChildren).not.toHaveBeenCalled();
  });

  it.each([
    ["deleted", [], ["b"], "Deleted a · freed 4.1 KB"],
    ["already gone", [failure("notFound")], ["b"], null],
    ["left in place", [failure("readOnly")], ["a", "b"], null],
  ] as const)("deleteFile of a file %s: its row goes only once the file is gone, and only a clean delete says so", async (_name, failures, rows, told) => {
    const { store, client, notices } = await readyStore();
    client.listFiles.mockResolvedValueOnce([fileNamed("a"), fileNamed("b")]);
    await store.getState().openFiles(4);
    client.deleteFile.mockResolvedValueOnce(outcomeOf([...failures]));

    expect(await store.getState().deleteFile(4, "a", "a")).toBe(true);
    expect(client.deleteFile).toHaveBeenCalledWith(4, "a", "a");
    expect(store.getState().files?.list?.map((f) => f.name)).toEqual(rows);
    expect(notices.success.mock.calls).toEqual(told ? [[told]] : []);
    expect(store.getState().lastReport?.failures ?? []).toEqual(failures);
  });

  it.each([
    ["another folder's scan", (s: ReturnType<typeof createScanStore>) => s.getState().startScan("/other")],
    ["a rescan", (s: ReturnType<typeof createScanStore>) => s.getState().startScan("/r")],
    ["closing the result", (s: ReturnType<typeof createScanStore>) => s.getState().reset()],
  ] as const)("the notices of a scan's deletes end with it: %s closes them, and only them", async (_name, replace) => {
    const { store, client, notices } = await readyStore();
    client.deleteSafe.mockResolvedValueOnce(outcomeOf([failure("inUse")]));
    await store.getState().deleteFolders([1], vi.fn());
    await store.getState().deleteFile(4, "a", null);
    client.deleteSafe.mockRejectedValueOnce("No scan loaded. Run a scan first.");
    await store.getState().deleteFolders([1], vi.fn());
    const keys = [notices.warning, notices.success, notices.danger].map((say) => say.mock.results[0]?.value);
    expect(keys).toEqual([expect.any(String), expect.any(String), expect.any(String)]);
    expect(notices.close).not.toHaveBeenCalled();

    await replace(store);
    expect(notices.close.mock.calls.map(([key]) => key).sort()).toEqual([...keys].sort());
    // The next scan's own notices are its own: a later replacement closes none of the old ones again.
    notices.close.mockClear();
    await store.getState().deleteFile(4, "a", null);
    const next = notices.success.mock.results.at(-1)?.value;
    store.getState().reset();
    expect(notices.close.mock.calls).toEqual([[next]]);
  });

  it("a file deleted in one folder leaves a same-named file listed for another folder", async () => {
    const { store, client } = await readyStore();
    client.listFiles.mockResolvedValueOnce([fileNamed("a")]);
    await store.getState().openFiles(5);
    await store.getState().deleteFile(4, "a", null);
    expect(store.getState().files?.list?.map((f) => f.name)).toEqual(["a"]);
  });
});

describe("files listing", () => {
  it("shows only the latest opening's answer, and a failure as its text", async () => {
    const { store, client } = await readyStore();
    const late = deferred<FileEntry[]>();
    client.listFiles.mockReturnValueOnce(late.promise).mockRejectedValueOnce("That folder is no longer in the scan.");
    const first = store.getState().openFiles(4);
    expect(store.getState().files).toEqual({ folderId: 4, list: null, error: null });
    await store.getState().openFiles(5);
    late.resolve([fileNamed("theirs")]);
    await first;
    expect(store.getState().files).toEqual({
      folderId: 5,
      list: null,
      error: {
        what: "The files of this folder could not be listed: the folder is no longer in the scan.",
        advice: "Rescan to see the disk as it is now.",
        detail: null,
      },
    });

    // Closed, a late answer opens nothing again.
    const later = deferred<FileEntry[]>();
    client.listFiles.mockReturnValueOnce(later.promise);
    const third = store.getState().openFiles(6);
    store.getState().closeFiles();
    later.resolve([fileNamed("x")]);
    await third;
    expect(store.getState().files).toBeNull();
  });
});

describe("reveal and pick", () => {
  it("revealInTree opens only the closed folders between root and target, focuses it, and changes nothing without a way there", async () => {
    const { store, client } = await readyStore({ ...TREE, 11: [node(111)], 111: [node(1111)] });
    await store.getState().toggleExpand(1);
    client.getAncestors.mockResolvedValueOnce([0, 1, 11, 111, 1111]);
    expect(await store.getState().revealInTree(1111)).toBe(true);
    expect([...store.getState().expanded].sort()).toEqual([1, 11, 111]);
    expect(store.getState().focused).toBe(1111);

    const before = store.getState();
    client.getAncestors.mockRejectedValueOnce("That folder is no longer in the scan.");
    expect(await store.getState().revealInTree(3)).toBe(false);
    expect(store.getState()).toBe(before);
  });

  it("showInFileManager says in the result view, with the folder's path, when nothing could show it", async () => {
    const { store, client } = await readyStore();
    await store.getState().showInFileManager({ id: 3, path: "/r/n3" });
    expect(client.reveal).toHaveBeenCalledWith(3);
    expect(store.getState().actionFailure).toBeNull();

    const raw = "no file manager answered over D-Bus, and xdg-open was not found";
    client.reveal.mockRejectedValueOnce(raw);
    await store.getState().showInFileManager({ id: 3, path: "/r/n3" });
    expect(store.getState().actionFailure).toEqual({
      what: "The folder could not be shown in a file manager: no file manager answered, and no other program could open it.",
      advice: "Open the folder another way, at the path below.",
      detail: raw,
      path: "/r/n3",
    });
    // A new scan starts with nothing to say.
    await store.getState().startScan("/r");
    expect(store.getState().actionFailure).toBeNull();
  });

  type Picker = () => Promise<string | null>;
  it.each<[string, Picker, string[]]>([
    ["answers a folder", async () => "/picked", ["/r", "/picked"]],
    ["is cancelled", async () => null, ["/r"]],
    ["fails", () => Promise.reject("no portal"), ["/r"]],
  ])("pickAndScan scans only when the picker %s", async (_name, answer, scanned) => {
    const { store, client } = await readyStore();
    client.pickFolder.mockImplementationOnce(answer);
    await store.getState().pickAndScan();
    expect(client.startScan.mock.calls.map(([root]) => root)).toEqual(scanned);
  });
});
