import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { AppInfo, ScanSummary } from "../../src/bridge/types";
import { useScanStore } from "../../src/stores/scanStore";
import { useViewStore } from "../../src/stores/viewStore";
import { COMPACT_SUMMARY_QUERY, DiskUsageView } from "../../src/views/diskUsage/DiskUsageView";
import { deferred, removeBridge } from "../support";
import { childrenFrom, fakeBackend, fakeTreeHeight, node, report, resetStores, summaryOf } from "./fixtures";

const INFO: AppInfo = { version: "0.1.0", platform: "linux", homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile: "/home/me/.config/com.halvex.app/halvex.db" };

let tree: ReturnType<typeof fakeTreeHeight>;
beforeEach(() => {
  resetStores();
  tree = fakeTreeHeight();
});
afterEach(() => {
  tree.restore();
  removeBridge();
});

describe("start screen", () => {
  it("enables the home button once app_info has answered and scans the home folder", async () => {
    const user = userEvent.setup();
    const backend = fakeBackend({ start_scan: () => summaryOf(), get_children: childrenFrom({ 0: [] }) });
    render(<DiskUsageView />);
    const home = screen.getByRole("button", { name: "Scan my home folder" });
    expect(home.hasAttribute("disabled") || home.getAttribute("aria-disabled") === "true").toBe(true);

    act(() => useViewStore.getState().setInfo(INFO));
    await user.click(screen.getByRole("button", { name: "Scan my home folder" }));
    await screen.findByRole("heading", { name: "Disk Usage" });
    expect(backend.calls("start_scan").map((a) => a.root)).toEqual(["/home/me"]);
  });

  it("does nothing when the picker is cancelled, and scans the folder it answers", async () => {
    const user = userEvent.setup();
    let picked: string | null = null;
    const backend = fakeBackend({
      pick_folder: () => picked,
      start_scan: () => summaryOf(),
      get_children: childrenFrom({ 0: [] }),
    });
    render(<DiskUsageView />);
    await user.click(screen.getByRole("button", { name: "Choose a folder…" }));
    await waitFor(() => expect(backend.calls("pick_folder")).toHaveLength(1));
    expect(backend.calls("start_scan")).toHaveLength(0);
    expect(useScanStore.getState().phase).toBe("idle");

    picked = "/data";
    await user.click(screen.getByRole("button", { name: "Choose a folder…" }));
    await screen.findByRole("heading", { name: "Disk Usage" });
    expect(backend.calls("start_scan").map((a) => a.root)).toEqual(["/data"]);
  });

  it("shows a failed scan's message", async () => {
    const user = userEvent.setup();
    fakeBackend({
      start_scan: (a) => {
        throw `folder not found or not readable: ${a.root}`;
      },
    });
    act(() => useViewStore.getState().setInfo({ ...INFO, homeDir: "" }));
    render(<DiskUsageView />);
    await user.click(screen.getByRole("button", { name: "Scan my home folder" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(
      "The folder could not be scanned: the folder is not there, or your account cannot read it.Choose a folder that exists and that your account can read.System message: folder not found or not readable: ",
    );
  });
});

describe("progress screen", () => {
  it("shows zeros, then the latest progress, and stops through cancel_job into a partial result", async () => {
    const user = userEvent.setup();
    const answer = deferred<ScanSummary>();
    const backend = fakeBackend({ start_scan: () => answer.promise, get_children: childrenFrom({ 0: [node(1)] }) });
    render(<DiskUsageView />);
    act(() => void useScanStore.getState().startScan("/home/me"));

    expect(screen.getByRole("heading", { name: "Scanning…" })).toBeTruthy();
    expect(screen.getByTitle("/home/me").textContent).toBe("/home/me");
    const figures = () => ["Size found", "Files", "Folders"].map((l) => screen.getByText(l).nextSibling?.textContent);
    expect(figures()).toEqual(["0 B", "0", "0"]);

    const channel = backend.calls("start_scan")[0].onProgress;
    backend.deliver(channel, 0, { files: 1500, dirs: 20, bytes: 2_500_000, current: "/home/me/a" });
    backend.deliver(channel, 1, { files: 2500, dirs: 30, bytes: 7_000_000, current: "/home/me/b" });
    expect(figures()).toEqual(["7.0 MB", "2,500", "30"]);
    expect(screen.getByTitle("/home/me/b").textContent).toBe("/home/me/b");

    await user.click(screen.getByRole("button", { name: "Stop scan" }));
    expect(backend.calls("cancel_job")).toHaveLength(1);
    expect(screen.getByRole("heading", { name: "Scanning…" })).toBeTruthy();

    await act(async () => answer.resolve(summaryOf({ cancelled: true, unreadableDirs: 2 })));
    expect(await screen.findByText("Scan was stopped early; sizes are partial. 2 folders could not be read.")).toBeTruthy();
    expect(screen.getAllByRole("treeitem")).toHaveLength(1);
  });

  it("stops as the button goes down, once per press, by pointer and by key", async () => {
    const user = userEvent.setup();
    const backend = fakeBackend({ start_scan: () => deferred<ScanSummary>().promise });
    render(<DiskUsageView />);
    act(() => void useScanStore.getState().startScan("/home/me"));
    const stop = screen.getByRole("button", { name: "Stop scan" });

    await user.pointer({ keys: "[MouseLeft>]", target: stop });
    expect(backend.calls("cancel_job")).toHaveLength(1);
    await user.pointer({ keys: "[/MouseLeft]", target: stop });
    expect(backend.calls("cancel_job")).toHaveLength(1);

    stop.focus();
    await user.keyboard("[Space>]");
    expect(backend.calls("cancel_job")).toHaveLength(2);
    await user.keyboard("[/Space]");
    expect(backend.calls("cancel_job")).toHaveLength(2);
  });
});

describe("result view", () => {
  async function showResult(summary: ScanSummary) {
    const backend = fakeBackend({ start_scan: () => summary, get_children: childrenFrom({ 0: [node(1)] }) });
    render(<DiskUsageView />);
    await act(() => useScanStore.getState().startScan("~"));
    // The summary and the tree follow the header a frame later.
    await screen.findByRole("heading", { name: "Largest folders" });
    return backend;
  }

  it("rescans the path the scan was started with and closes back to the start screen", async () => {
    const user = userEvent.setup();
    const backend = await showResult(summaryOf({ root: node(0, { path: "/home/me", name: "/home/me" }) }));
    expect(screen.getByText("/home/me")).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "Rescan" }));
    await waitFor(() => expect(backend.calls("start_scan").map((a) => a.root)).toEqual(["~", "~"]));

    await screen.findByRole("button", { name: "Close" });
    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.getByRole("heading", { name: "See where your space goes" })).toBeTruthy();
    expect(backend.calls("start_scan")).toHaveLength(2);
  });

  it("keeps a line saying, in words, that the scan was not saved for as long as it is loaded", async () => {
    const user = userEvent.setup();
    const reason = "database error: attempt to write a readonly database";
    const backend = await showResult({ ...summaryOf(), historyError: reason } as ScanSummary);
    const said =
      "This scan was not saved, so History will not list it: Halvex's history file is read-only.Make Halvex's history file writable for your account, then try again.System message: database error: attempt to write a readonly databaseShow less";
    expect(screen.getByRole("status").textContent).toBe(said);
    // Still there after the tree changed under it.
    backend.on("set_mark", () => summaryOf());
    await act(() => useScanStore.getState().mark(1, "safe"));
    expect(screen.getByRole("status").textContent).toBe(said);

    // A rescan that saves takes it away.
    backend.on("start_scan", () => summaryOf());
    await user.click(screen.getByRole("button", { name: "Rescan" }));
    await screen.findByRole("heading", { name: "Largest folders" });
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("folds the unsaved line to its first line and opens it again, focus staying on its button", async () => {
    const user = userEvent.setup();
    await showResult({ ...summaryOf(), historyError: "database error: attempt to write a readonly database" } as ScanSummary);
    const what = "This scan was not saved, so History will not list it: Halvex's history file is read-only.";
    const fold = screen.getByRole("button", { name: "Show less" });
    await user.click(fold);
    expect(screen.getByRole("status").textContent).toBe(`${what}Show why`);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Show why" }));
    // The fold belongs to the loaded scan, kept by the store, not by the view.
    expect(useScanStore.getState().unsavedFolded).toBe(true);
    await user.click(screen.getByRole("button", { name: "Show why" }));
    expect(screen.getByRole("status").textContent).toContain("System message: database error");
  });

  it("sums up the scan: totals, the rating bar and the reclaimable line", async () => {
    await showResult(summaryOf({ totalFiles: 1234, totalDirs: 56, scanMs: 125_000, reclaimableBytes: 15_000 }));
    expect(screen.getByText("100 KB")).toBeTruthy();
    expect(screen.getByText("1,234 files")).toBeTruthy();
    expect(screen.getByText("56 folders")).toBeTruthy();
    expect(screen.getByText("scanned in 2 min 5 s")).toBeTruthy();
    const bar = screen.getByRole("img", { name: "Space by rating" });
    expect([...bar.children].map((s) => (s as HTMLElement).style.width)).toEqual(["20%", "30%", "50%"]);
    expect(screen.getByText("15.0 KB").parentElement?.textContent).toBe(
      "15.0 KB safe to remove: tick Safe folders below to delete them together.",
    );
    expect(screen.queryByText(/sizes are partial|could not be read/)).toBeNull();
  });

  it("puts one file and one folder in the singular", async () => {
    await showResult(summaryOf({ totalFiles: 1, totalDirs: 1, unreadableDirs: 1 }));
    expect(screen.getByText("1 file")).toBeTruthy();
    expect(screen.getByText("1 folder")).toBeTruthy();
    expect(screen.getByText("1 folder could not be read.")).toBeTruthy();
  });

  it.each([
    ["permissionDenied", "This folder could not be read (no permission), so nothing in it was counted."],
    ["notFound", "This folder could not be read (it no longer exists), so nothing in it was counted."],
    ["other", "This folder could not be read, so nothing in it was counted."],
  ] as const)("says that a scanned folder it could not read (%s) was not counted, rather than empty", async (issue, text) => {
    const empty = { safe: 0, warning: 0, critical: 0 };
    const root = node(0, { path: "/locked", name: "locked", totalBytes: 0, byRating: empty, issue });
    const backend = fakeBackend({
      start_scan: () => summaryOf({ root, totalBytes: 0, totalDirs: 1, unreadableDirs: 1, byRating: empty, reclaimableBytes: 0 }),
      get_children: childrenFrom({ 0: [] }),
    });
    render(<DiskUsageView />);
    await act(() => useScanStore.getState().startScan("/locked"));
    await waitFor(() => expect(screen.getAllByText(text)).toHaveLength(2));
    expect(backend.calls("get_children")).toHaveLength(1);
    expect(screen.queryByText("This folder has no sub-folders.")).toBeNull();
    expect(screen.queryByText(/safe to remove/)).toBeNull();
  });

  it("draws an empty rating bar for an empty scan", async () => {
    await showResult(summaryOf({ totalBytes: 0, byRating: { safe: 0, warning: 0, critical: 0 }, reclaimableBytes: 0 }));
    const bar = screen.getByRole("img", { name: "Space by rating" });
    expect([...bar.children].map((s) => (s as HTMLElement).style.width)).toEqual(["0%", "0%", "0%"]);
  });

  it("with nothing Safe to remove says so, and asks no one to tick Safe folders", async () => {
    await showResult(summaryOf({ reclaimableBytes: 0 }));
    expect(screen.getByText("0 B safe to remove: no folder here that takes up space is rated Safe.")).toBeTruthy();
    expect(screen.queryByText(/tick Safe folders/)).toBeNull();
  });

  it("lists the first seven largest folders relative to the root with bars of at least 2 %", async () => {
    const largest = Array.from({ length: 10 }, (_, i) =>
      node(10 + i, { path: `/r/big${i}`, totalBytes: i === 0 ? 100_000 : 1000 }),
    );
    await showResult(summaryOf({ largest }));
    const list = within(screen.getByRole("heading", { name: "Largest folders" }).parentElement!).getByRole("list");
    const entries = within(list).getAllByRole("button");
    expect(entries.map((e) => e.querySelector("[data-path]")?.textContent)).toEqual(
      Array.from({ length: 7 }, (_, i) => `big${i}`),
    );
    const bars = entries.map((e) => (e.querySelector(".bg-accent") as HTMLElement).style.width);
    expect(bars.slice(0, 2)).toEqual(["100%", "2%"]);
  });

  it("reveals a largest folder in the tree: its ancestors open and its row takes the focus", async () => {
    const user = userEvent.setup();
    const deep = node(12, { path: "/r/n1/n12" });
    const backend = fakeBackend({
      start_scan: () => summaryOf({ largest: [deep] }),
      get_children: childrenFrom({ 0: [node(1, { childCount: 1 })], 1: [deep] }),
      get_ancestors: () => [0, 1, 12],
    });
    render(<DiskUsageView />);
    await act(() => useScanStore.getState().startScan("/r"));

    await user.click(await screen.findByRole("button", { name: /n1\/n12/ }));
    await waitFor(() => expect(useScanStore.getState().focused).toBe(12));
    expect(backend.calls("get_ancestors")).toEqual([{ id: 12 }]);
    expect([...useScanStore.getState().expanded]).toEqual([1]);
    const row = screen.getAllByRole("treeitem").find((r) => r.getAttribute("aria-selected") === "true");
    expect(row?.textContent).toContain("n12");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("tree", { name: "Folders" })));
  });

  it("in a small window opens the details as a layer over the page, which gives way to a chosen folder's row", async () => {
    const user = userEvent.setup();
    const compact = (query: string) => ({ matches: query === COMPACT_SUMMARY_QUERY, addEventListener() {}, removeEventListener() {} });
    window.matchMedia = compact as unknown as typeof window.matchMedia;
    try {
      const deep = node(12, { path: "/r/n1/n12" });
      fakeBackend({
        start_scan: () => summaryOf({ largest: [deep] }),
        get_children: childrenFrom({ 0: [node(1, { childCount: 1 })], 1: [deep] }),
        get_ancestors: () => [0, 1, 12],
      });
      render(<DiskUsageView />);
      await act(() => useScanStore.getState().startScan("/r"));
      const details = await screen.findByRole("button", { name: "Details" });
      expect(screen.queryByRole("heading", { name: "Largest folders" })).toBeNull();

      await user.click(details);
      const layer = await screen.findByRole("dialog", { name: "Scan details" });
      // Not a part of the strip above the tree, which would grow and take the tree's room.
      expect(details.closest("section")?.contains(layer)).toBe(false);
      expect(within(layer).getByRole("heading", { name: "Largest folders" })).toBeTruthy();

      await user.click(within(layer).getByRole("button", { name: /n1\/\s*n12/ }));
      await waitFor(() => expect(screen.queryByRole("dialog", { name: "Scan details" })).toBeNull());
      await waitFor(() => expect(useScanStore.getState().focused).toBe(12));
      await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("tree", { name: "Folders" })));
    } finally {
      delete (window as { matchMedia?: unknown }).matchMedia;
    }
  });

  it("opens the failures dialog for a kept report and dismisses it with OK", async () => {
    const user = userEvent.setup();
    await showResult(summaryOf());
    act(() => useScanStore.setState({ lastReport: report(1) }));
    expect(screen.getByRole("heading", { name: "1 item could not be deleted" })).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "OK" }));
    expect(useScanStore.getState().lastReport).toBeNull();
  });
});
