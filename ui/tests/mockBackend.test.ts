import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HostBridge } from "../src/bridge/host";
import type {
  ChildrenPage,
  DeleteOutcome,
  DeleteReport,
  DupeDeleteOutcome,
  DupeResult,
  InstalledApp,
  NodeView,
  ScanComparison,
  ScanRecord,
  ScanSummary,
} from "../src/bridge/types";
import { BACKEND_MESSAGES } from "../src/bridge/backendMessages";
import { installMockBackend, MOCK_CONTROLS } from "../src/mock/mockBackend";
import { SAMPLE_HOME } from "../src/mock/sample";
import { removeBridge } from "./support";

let bridge: HostBridge;
const call = <T>(cmd: string, args: Record<string, unknown> = {}) => bridge.invoke(cmd, args) as Promise<T>;

beforeEach(() => {
  installMockBackend();
  bridge = window.__HALVEX__!;
});
afterEach(removeBridge);

async function childNamed(parent: number, name: string): Promise<NodeView> {
  const page = await call<ChildrenPage>("get_children", { id: parent, sort: "name", dir: "asc", offset: 0, limit: 5000 });
  const found = page.items.find((n) => n.name === name);
  if (!found) throw new Error(`no ${name} under ${parent}`);
  return found;
}

async function nodeAt(...names: string[]): Promise<NodeView> {
  let at = (await call<ScanSummary>("get_summary")).root;
  for (const name of names) at = await childNamed(at.id, name);
  return at;
}

describe("the fake bridge", () => {
  it("fills in existing bridge objects and labels the window main", () => {
    removeBridge();
    const existing = {} as HostBridge;
    window.__HALVEX__ = existing;
    installMockBackend();
    expect(window.__HALVEX__).toBe(existing);
    expect(existing.metadata.currentWindow.label).toBe("main");
    expect(existing.metadata.currentWebview).toEqual({ windowLabel: "main", label: "main" });
    expect(typeof window.__HALVEX_EVENT_PLUGIN_INTERNALS__?.unregisterListener).toBe("function");
  });

  it("registers, runs and removes receiving functions", () => {
    const seen: unknown[] = [];
    const keep = bridge.transformCallback((p) => seen.push(["keep", p]));
    const once = bridge.transformCallback((p) => seen.push(["once", p]), true);
    expect(Number.isInteger(keep) && keep >= 0 && keep <= 0xffffffff).toBe(true);
    expect(keep).not.toBe(once);

    bridge.runCallback(once, 1);
    bridge.runCallback(once, 2);
    bridge.runCallback(keep, 3);
    bridge.runCallback(keep, 4);
    expect(seen).toEqual([["once", 1], ["keep", 3], ["keep", 4]]);

    window.__HALVEX_EVENT_PLUGIN_INTERNALS__!.unregisterListener("any", keep);
    expect(bridge.callbacks.size).toBe(0);
  });

  it("only warns about an unknown callback id", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(() => bridge.runCallback(12345, {})).not.toThrow();
    expect(warn.mock.calls[0].join(" ")).toContain("12345");
  });

  it("answers unknown commands, window commands included, with null", async () => {
    await expect(call("no_such_command")).resolves.toBeNull();
    await expect(call("plugin:window|set_theme", { label: "main", value: "dark" })).resolves.toBeNull();
  });

  it("hands out copies, never its own records", async () => {
    const first = await call<ScanSummary>("get_summary");
    first.root.totalBytes = 1;
    expect((await call<ScanSummary>("get_summary")).root.totalBytes).not.toBe(1);
  });
});

describe("the sample scan", () => {
  it("rates by rule, by inheritance from a known folder, and by default", async () => {
    const library = await nodeAt("Library");
    expect([library.ownRating, library.ratingSource]).toEqual(["critical", { kind: "rule", rule: 0 }]);

    const developer = await nodeAt("Library", "Developer");
    expect(developer.ownRating).toBe("critical");
    expect(developer.ratingSource).toEqual({ kind: "inheritedRule", rule: 0 });
    expect(developer.ratingReason).toBe("Inside a known folder: Application data and settings.");

    const downloads = await nodeAt("Downloads");
    expect([downloads.ownRating, downloads.ratingSource.kind]).toEqual(["warning", "default"]);
    expect(downloads.ratingReason).toBe("Not on the known list, so think before removing.");
    const installers = await nodeAt("Downloads", "Installers");
    expect(installers.ratingSource.kind).toBe("default");
  });

  it("adds every folder into its parents and summarises the tree", async () => {
    const summary = await call<ScanSummary>("get_summary");
    const { root } = summary;
    expect(root.name).toBe(SAMPLE_HOME);
    expect([root.ownRating, root.rating]).toEqual(["warning", "critical"]);
    expect(root.ratingReason).toBe("Contains critical items. Not on the known list, so think before removing.");
    const { safe, warning, critical } = summary.byRating;
    expect(safe + warning + critical).toBe(summary.totalBytes);
    const top = await call<ChildrenPage>("get_children", { id: 0, sort: "size", dir: "desc", offset: 0, limit: 5000 });
    expect(top.items.reduce((sum, n) => sum + n.totalBytes, root.ownBytes)).toBe(root.totalBytes);

    // Reclaimable counts each topmost Safe folder once; Caches holds Safe folders itself.
    const caches = await nodeAt("Library", "Caches");
    const trash = await nodeAt(".Trash");
    expect(summary.reclaimableBytes).toBeGreaterThanOrEqual(caches.totalBytes + trash.totalBytes);
    expect(summary.largest.length).toBe(10);
    expect(summary.largest.every((n) => n.childCount === 0 && n.id !== 0)).toBe(true);
  });

  it("sorts children with larger folders first on ties", async () => {
    const byName = await call<ChildrenPage>("get_children", { id: 0, sort: "name", dir: "desc", offset: 0, limit: 1 });
    const names = byName.items.map((n) => n.name);
    expect(names).toEqual([...names].sort((a, b) => b.localeCompare(a)));
    expect(byName.total).toBe(byName.items.length);

    const byRating = await call<ChildrenPage>("get_children", { id: 0, sort: "rating", dir: "asc", offset: 0, limit: 5000 });
    const order = { safe: 0, warning: 1, critical: 2 };
    for (let i = 1; i < byRating.items.length; i++) {
      const [a, b] = [byRating.items[i - 1], byRating.items[i]];
      expect(order[a.rating] < order[b.rating] || (a.rating === b.rating && a.totalBytes >= b.totalBytes)).toBe(true);
    }
  });

  it("marks and clears a mark, re-rating the folder and its parents", async () => {
    const movies = await nodeAt("Movies");
    const marked = await call<ScanSummary>("set_mark", { id: movies.id, rating: "safe" });
    const after = await nodeAt("Movies");
    expect([after.mark, after.ownRating, after.ratingSource, after.ratingReason]).toEqual([
      "safe",
      "safe",
      { kind: "userMark" },
      "You marked this folder.",
    ]);
    expect(marked.reclaimableBytes).toBe((await call<ScanSummary>("get_summary")).reclaimableBytes);

    await call("set_mark", { id: movies.id, rating: null });
    expect((await nodeAt("Movies")).ratingSource.kind).toBe("default");
  });

  it("deletes Safe folders only and reports the others", async () => {
    const trash = await nodeAt(".Trash");
    const movies = await nodeAt("Movies");
    const before = await call<ScanSummary>("get_summary");
    const outcome = await call<DeleteOutcome>("delete_safe", { ids: [trash.id, movies.id, trash.id], onProgress: "__CHANNEL__:1" });

    expect(outcome.report.bytesFreed).toBe(trash.totalBytes);
    expect(outcome.report.foldersDeleted).toBe(0);
    expect(outcome.report.failures).toEqual([
      { path: `${SAMPLE_HOME}/Movies`, reason: "notAllowed", message: "Only Safe folders.", kept: null },
    ]);
    expect(outcome.summary.totalBytes).toBe(before.totalBytes - trash.totalBytes);
    await expect(call("get_node", { id: trash.id })).rejects.toBe("That folder is no longer in the scan.");
  });

  it("asks for the exact name before deleting a file in a Critical folder", async () => {
    const mail = await nodeAt("Library", "Mail");
    await expect(call("delete_file", { id: mail.id, name: "a.eml", confirm: null })).rejects.toBe(
      "type the file name exactly to confirm deleting from a Critical folder",
    );
    const outcome = await call<DeleteOutcome>("delete_file", { id: mail.id, name: "a.eml", confirm: "a.eml" });
    const size = Math.round(mail.ownBytes / mail.ownFiles);
    expect(outcome.report.bytesFreed).toBe(size);
    expect((await nodeAt("Library", "Mail")).ownBytes).toBe(mail.ownBytes - size);
  });

  it("rebuilds the sample on every scan", async () => {
    const before = (await call<ScanSummary>("get_summary")).root.childCount;
    const trash = await nodeAt(".Trash");
    await call("delete_safe", { ids: [trash.id], onProgress: "__CHANNEL__:1" });
    expect((await call<ScanSummary>("get_summary")).root.childCount).toBe(before - 1);
    vi.useFakeTimers();
    try {
      const answer = call<ScanSummary>("start_scan", { root: SAMPLE_HOME, onProgress: "__CHANNEL__:2" });
      await vi.advanceTimersByTimeAsync(600);
      expect((await answer).root.childCount).toBe(before);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the sample duplicates", () => {
  it("deletes only out of the list its latest search or delete answered", async () => {
    vi.useFakeTimers();
    try {
      const search = async () => {
        const answer = call<DupeResult>("find_dupes", { root: SAMPLE_HOME, minBytes: 1_000_000, onProgress: "__CHANNEL__:1" });
        await vi.advanceTimersByTimeAsync(500);
        return answer;
      };
      const remove = (resultId: number) =>
        call<DupeDeleteOutcome>("delete_dupes", { selections: [{ group: 0, index: 1 }], resultId });
      const stale = "The duplicate list changed; search again.";

      const older = await search();
      const shown = await search();
      expect(shown.groups.length).toBeGreaterThan(0);
      await expect(remove(older.resultId)).rejects.toBe(stale);
      const outcome = await remove(shown.resultId);
      expect(outcome.report.filesDeleted).toBe(1);
      expect(outcome.result.groups).toEqual([]);
      await expect(remove(shown.resultId)).rejects.toBe(stale);
      await expect(remove(outcome.result.resultId)).resolves.toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("what the sample meets on disk", () => {
  it("counts the folders it could not read, and cannot list their files", async () => {
    const summary = await call<ScanSummary>("get_summary");
    const unreadable = await nodeAt("Downloads", "shared-by-admin");
    expect([unreadable.issue, unreadable.totalBytes, unreadable.childCount]).toEqual(["permissionDenied", 0, 0]);
    expect(summary.unreadableDirs).toBe(3);
    await expect(call("list_files", { id: unreadable.id })).rejects.toBe("Permission denied (os error 13)");
  });

  it("reports a folder already gone, which leaves the tree, and keeps a folder with a file it cannot delete", async () => {
    const next = await nodeAt("Projects", "website", ".next");
    const modules = await nodeAt("Projects", "website", "node_modules");
    const before = await call<ScanSummary>("get_summary");
    const { report, summary } = await call<DeleteOutcome>("delete_safe", { ids: [next.id, modules.id], onProgress: "__CHANNEL__:1" });
    expect(report.bytesFreed).toBe(0);
    expect(report.failures.map((f) => [f.path.slice(SAMPLE_HOME.length), f.reason])).toEqual([
      ["/Projects/website/.next", "notFound"],
      ["/Projects/website/node_modules/.cache/dev-server.lock", "permissionDenied"],
      ["/Projects/website/node_modules/.cache", "notEmpty"],
      ["/Projects/website/node_modules", "notEmpty"],
    ]);
    expect(summary.totalBytes).toBe(before.totalBytes - next.totalBytes);
    await expect(nodeAt("Projects", "website", ".next")).rejects.toThrow();
    expect((await nodeAt("Projects", "website", "node_modules")).totalBytes).toBe(modules.totalBytes);
  });

  it("refuses a search of a folder it cannot read or that is not there, and counts unreadable sub-folders", async () => {
    vi.useFakeTimers();
    try {
      const search = async (root: string) => {
        const answer = call<DupeResult>("find_dupes", { root, minBytes: 1_000_000, onProgress: "__CHANNEL__:1" });
        const settled = answer.then(
          (result) => ({ result }),
          (error: unknown) => ({ error }),
        );
        await vi.advanceTimersByTimeAsync(500);
        return settled;
      };
      expect(await search(`${SAMPLE_HOME}/Library/Containers`)).toEqual({
        error: `could not read the folder ${SAMPLE_HOME}/Library/Containers: Permission denied (os error 13)`,
      });
      expect(await search("/nowhere")).toEqual({ error: "could not read the folder /nowhere: No such file or directory (os error 2)" });
      const home = await search(SAMPLE_HOME);
      expect("result" in home && home.result.unreadableDirs).toBe(3);
      const downloads = await search(`${SAMPLE_HOME}/Downloads`);
      const found = "result" in downloads && downloads.result;
      expect(found && [found.root, found.groups, found.unreadableDirs]).toEqual([`${SAMPLE_HOME}/Downloads`, [], 1]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the sample's history and apps", () => {
  it("refuses in the back end's own words", async () => {
    // The page recognises the back end's texts (checked on both sides), so the sample must
    // refuse with the same ones.
    const refusals: [string, Record<string, unknown>, string][] = [
      ["uninstall_app", { id: "no-such-app", removeApp: true, leftovers: [] }, BACKEND_MESSAGES.appNotFound],
      ["delete_dupes", { selections: [], resultId: 1 }, BACKEND_MESSAGES.noDupes],
      ["get_node", { id: 999_999 }, BACKEND_MESSAGES.notInScan],
    ];
    for (const [command, args, text] of refusals) await expect(call(command, args)).rejects.toBe(text);
  });

  it("forgets a deleted scan: gone from the list and from comparisons", async () => {
    const [newer, older] = await call<ScanRecord[]>("list_scans");
    const compared = await call<ScanComparison>("compare_scans", { a: newer.id, b: older.id });
    expect([compared.older.id, compared.newer.id]).toEqual([older.id, newer.id]);
    await call("delete_scan_record", { id: older.id });
    expect((await call<ScanRecord[]>("list_scans")).map((s) => s.id)).toEqual([newer.id]);
    expect(await call("compare_scans", { a: newer.id, b: older.id })).toBeNull();
  });

  it("finds new leftovers on a later load, and an app it removed is gone from the next", async () => {
    const slackOf = (apps: InstalledApp[]) => apps.find((app) => app.name === "Slack");
    const first = await call<InstalledApp[]>("list_apps");
    const second = await call<InstalledApp[]>("list_apps");
    const added = slackOf(second)!.leftovers.filter((l) => !slackOf(first)!.leftovers.some((k) => k.path === l.path));
    expect(added.map((l) => l.path)).toEqual([`${SAMPLE_HOME}/Library/Logs/Slack`]);

    vi.useFakeTimers();
    try {
      const slack = slackOf(second)!;
      // Chosen from the first list, which the second replaced: refused, nothing removed.
      await expect(
        call("uninstall_app", { id: slack.id, removeApp: true, leftovers: [added[0].path], listId: slackOf(first)!.listId }),
      ).rejects.toBe("The app list changed; refresh the list.");
      expect(slack.listId).not.toBe(slackOf(first)!.listId);
      const removing = call<DeleteReport>("uninstall_app", {
        id: slack.id,
        removeApp: true,
        leftovers: [added[0].path],
        listId: slack.listId,
      });
      await vi.advanceTimersByTimeAsync(300);
      expect((await removing).bytesFreed).toBe(slackOf(second)!.bytes + added[0].bytes);
    } finally {
      vi.useRealTimers();
    }
    expect(slackOf(await call<InstalledApp[]>("list_apps"))).toBeUndefined();
    await expect(call("uninstall_app", { id: slackOf(second)!.id, removeApp: true, leftovers: [], listId: 99 })).rejects.toBe(
      BACKEND_MESSAGES.appNotFound,
    );
  });

  it("says how many calls it is still answering, so that a page can be seen at rest", async () => {
    const controls = window[MOCK_CONTROLS]!;
    vi.useFakeTimers();
    try {
      const scanning = call("start_scan", { root: SAMPLE_HOME, onProgress: "__CHANNEL__:1" });
      expect(controls.pending()).toBe(1);
      await vi.advanceTimersByTimeAsync(600);
      await scanning;
      expect(controls.pending()).toBe(0);
      await expect(call("get_node", { id: 999_999 })).rejects.toBeTruthy();
      expect(controls.pending()).toBe(0); // a refusal ends its call too
    } finally {
      vi.useRealTimers();
    }
  });

  it("holds the next Safe delete halfway, with its progress said, until released", async () => {
    const trash = await nodeAt(".Trash");
    const heard: unknown[] = [];
    const channel = bridge.transformCallback((payload) => heard.push(payload));
    window[MOCK_CONTROLS]!.holdNextDelete();
    let answered = false;
    const deleting = call<DeleteOutcome>("delete_safe", { ids: [trash.id], onProgress: `__CHANNEL__:${channel}` }).then((o) => {
      answered = true;
      return o;
    });
    await vi.waitFor(() => expect(heard).toHaveLength(1));
    expect(heard[0]).toEqual({
      index: 0,
      message: { filesDeleted: Math.floor(trash.totalFiles / 2), bytesFreed: Math.floor(trash.totalBytes / 2), current: trash.path },
    });
    expect(answered).toBe(false);
    expect(window[MOCK_CONTROLS]!.pending()).toBe(0); // held on purpose, the page is at rest
    window[MOCK_CONTROLS]!.releaseDelete();
    expect((await deleting).report.bytesFreed).toBe(trash.totalBytes);
  });

  it("lets the page make the next call of a command fail, and choose the next picked folder", async () => {
    const controls = window[MOCK_CONTROLS]!;
    controls.failNext("delete_scan_record", "database error: database is locked");
    await expect(call("delete_scan_record", { id: 1 })).rejects.toBe("database error: database is locked");
    await expect(call("delete_scan_record", { id: 1 })).resolves.toBeNull();
    controls.pickNext("/elsewhere");
    expect(await call("pick_folder")).toBe("/elsewhere");
    expect(await call("pick_folder")).toBe(SAMPLE_HOME);
  });
});
