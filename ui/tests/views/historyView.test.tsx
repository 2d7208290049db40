import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ScanComparison, ScanRecord } from "../../src/bridge/types";
import { formatDate, setSizePlatform } from "../../src/lib/format";
import { nextPicks } from "../../src/views/history/history";
import { initialScanData, useScanStore } from "../../src/stores/scanStore";
import { HistoryView } from "../../src/views/history/HistoryView";
import { deferred, removeBridge } from "../support";
import { fakeBackend, spyToasts } from "./fakeBackend";

const DAY = 86_400;
const MiB = 1024 * 1024;
const T = 1_780_000_000;

const scan = (id: number, root: string, daysAgo: number, gb: number): ScanRecord => ({
  id,
  root,
  startedAt: T - daysAgo * DAY,
  totalBytes: gb * 1e9,
  totalFiles: 10,
  safeBytes: 0,
  warningBytes: 0,
  criticalBytes: 0,
});

// Newest first, as the back end lists them: two folders interleaved.
const SCANS = [
  scan(5, "/home/me", 1, 12),
  scan(4, "/data", 2, 3),
  scan(3, "/home/me", 3, 10),
  scan(2, "/home/me", 4, 10),
  scan(1, "/data", 5, 4),
];

const comparison = (older: ScanRecord, newer: ScanRecord, changes: ScanComparison["changes"] = []): ScanComparison => ({
  older,
  newer,
  changes,
});

beforeEach(() => setSizePlatform("linux"));
afterEach(removeBridge);

// A scan row is the pickable element showing the scan's date.
const isRow = (el: Element) => el.getAttribute("role") === "button" && el.hasAttribute("aria-pressed");
const dateOf = (id: number) => formatDate(SCANS.find((s) => s.id === id)!.startedAt);
const findRow = async (id: number) => (await screen.findByText(dateOf(id))).closest("[aria-pressed]") as HTMLElement;
const row = (id: number) => screen.getByText(dateOf(id)).closest("[aria-pressed]") as HTMLElement;
const hasRow = (id: number) => screen.queryByText(dateOf(id)) !== null;
const rowsOf = (root: string) => within(screen.getByRole("group", { name: root })).getAllByRole("button").filter(isRow);
const deleteButton = (id: number) => within(row(id)).getByRole("button", { name: "Delete this history entry" });

describe("HistoryView subtitle", () => {
  afterEach(() => useScanStore.setState(initialScanData()));

  it("says every finished scan is saved only while that is true, and names the scans that were not", async () => {
    fakeBackend({ list_scans: () => SCANS });
    const { unmount } = render(<HistoryView />);
    await screen.findByTitle("/home/me");
    expect(screen.getByText(/^Every finished scan is saved\./)).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
    unmount();

    useScanStore.setState({ notSaved: { count: 2, reason: "database error: database or disk is full" } });
    render(<HistoryView />);
    await screen.findByTitle("/home/me");
    expect(screen.queryByText(/Every finished scan is saved/)).toBeNull();
    expect(screen.getByText(/^Some scans were not saved\. Pick two scans/)).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe(
      "2 scans since Halvex started were not saved, so History does not list them: the disk is full.Free some space on it, then try again.System message: database error: database or disk is full",
    );
  });

  it("after a scan of a folder it could not read (never saved) claims only what is true", async () => {
    fakeBackend({ list_scans: () => SCANS });
    useScanStore.setState({ unreadScans: 1 });
    render(<HistoryView />);
    await screen.findByTitle("/home/me");
    expect(screen.getByText(/^Every finished scan of a folder that could be read is saved\. Pick two scans/)).toBeTruthy();
    expect(screen.queryByText(/Every finished scan is saved/)).toBeNull();
    // Not a failure: nothing to say beyond the subtitle.
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("HistoryView list", () => {
  it("groups scans by folder, most recent folder first, each with its change since the previous scan", async () => {
    fakeBackend({ list_scans: () => SCANS });
    render(<HistoryView />);
    await screen.findByTitle("/home/me");

    const groups = screen.getAllByRole("group").map((g) => g.getAttribute("aria-label"));
    expect(groups).toEqual(["/home/me", "/data"]);
    expect(rowsOf("/home/me")).toEqual([row(5), row(3), row(2)]);
    // 12 GB after 10 GB grew by 2 GB; two equal totals read ±0; the oldest row has no delta.
    expect(row(5).textContent).toContain("2.0 GB12.0 GB");
    expect(row(3).textContent).toContain("±0");
    expect(row(2).textContent).not.toMatch(/±0|GB.*GB/);
    expect(row(4).textContent).toContain("1.0 GB3.0 GB");
    expect(row(4).querySelector(".text-success-soft-foreground")).toBeTruthy();
  });

  it("says so when nothing was saved, and shows — for a scan without a date", async () => {
    fakeBackend({ list_scans: () => [] });
    const { unmount } = render(<HistoryView />);
    expect(await screen.findByText("No scans yet. Run a scan from Disk Usage.")).toBeTruthy();
    expect(screen.getByText("Select two scans to compare them.")).toBeTruthy();
    unmount();

    fakeBackend({ list_scans: () => [{ ...SCANS[0], startedAt: 0 }] });
    render(<HistoryView />);
    expect(await screen.findByText("—")).toBeTruthy();
  });

  it("says a failed load in the list's panel, the system's text on a line of its own, and no toast", async () => {
    const toasts = spyToasts();
    fakeBackend({
      list_scans: () => {
        throw "database error: disk I/O error";
      },
    });
    render(<HistoryView />);
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(
      "The saved scans could not be listed: the disk reported an error while reading or writing.Check that the disk is connected and working, then try again.System message: database error: disk I/O error",
    );
    expect(alert.textContent).not.toContain("(database error");
    expect(alert.closest("section, [class*=col-span]")?.textContent).not.toContain("Select two scans");
    expect(toasts.danger).not.toHaveBeenCalled();
    expect(screen.queryByText("No scans yet. Run a scan from Disk Usage.")).toBeNull();
  });
});

describe("HistoryView picks and comparison", () => {
  it.each([
    ["a first pick", [], 5, [5]],
    ["unpicking keeps the other pick", [5, 3], 5, [3]],
    ["a second pick of the same folder", [5], 3, [5, 3]],
    ["a third pick drops the earliest", [5, 3], 2, [3, 2]],
    ["a pick in another folder starts over", [5, 3], 4, [4]],
    ["a pick no longer listed goes", [99, 3], 2, [3, 2]],
  ])("%s", (_name, picks, id, expected) => {
    expect(nextPicks(picks, SCANS.find((s) => s.id === id)!, SCANS)).toEqual(expected);
  });

  it("compares two picks in pick order and always reads older → newer", async () => {
    const user = userEvent.setup();
    const backend = fakeBackend({
      list_scans: () => SCANS,
      compare_scans: () =>
        comparison(SCANS[2], SCANS[0], [
          { relPath: "", before: 10e9, after: 12e9, delta: 2e9, kind: "grown", smallestSaved: MiB },
          // The sizes are the back end's to choose: the page only formats what it sends.
          { relPath: "old/stuff", before: 5e8, after: 0, delta: -5e8, kind: "gone", smallestSaved: 10 * MiB },
          { relPath: "a/b/c/d/e", before: 4.58e7, after: 0, delta: -4.58e7, kind: "gone", smallestSaved: 1.5 * MiB },
        ]),
    });
    render(<HistoryView />);
    await user.click(await findRow(5));
    expect(screen.getByText("Pick one more scan of the same folder.")).toBeTruthy();
    expect(row(5).getAttribute("aria-pressed")).toBe("true");

    await user.click(row(3));
    expect(backend.calls("compare_scans")).toEqual([{ a: 5, b: 3 }]);
    const changes = await screen.findByRole("list", { name: "Changed folders" });
    expect(screen.getByText(`${dateOf(3)} → ${dateOf(5)}`)).toBeTruthy();
    expect(screen.getAllByText("10.0 GB → 12.0 GB").map((el) => el.className)).toContain("tabular text-xl font-semibold");
    const items = within(changes).getAllByRole("listitem");
    expect(items[0].textContent).toBe("grown(whole folder)10.0 GB → 12.0 GB2.0 GB");
    // A folder left out of the newer scan is under the size a scan keeps there now, or gone: the
    // row claims neither, and gives the size it had.
    // The size a scan keeps a folder from, in the unit it is set in.
    expect(items[1].textContent).toBe("smallerold/stuffunder 10 MiB now, or gonewas 500 MB");
    expect(items[2].textContent).toBe("smallera/b/c/d/eunder 1.5 MiB now, or gonewas 45.8 MB");
    expect(items[1].textContent).not.toMatch(/0 B/);
    expect(within(items[1]).getByTitle("old/stuff").textContent).toBe("old/stuff");

    // Unpicking one of the two drops the comparison at once.
    await user.click(row(3));
    expect(screen.queryByRole("list", { name: "Changed folders" })).toBeNull();
    expect(screen.getByText("Pick one more scan of the same folder.")).toBeTruthy();
  });

  it("shows no comparison for a null answer, a rejection (said in its place), or an answer to earlier picks", async () => {
    const user = userEvent.setup();
    const toasts = spyToasts();
    const slow = deferred<ScanComparison>();
    const answers: (() => unknown)[] = [
      () => null,
      () => {
        throw "database error: locked";
      },
      () => slow.promise,
      () => comparison(SCANS[3], SCANS[2]),
    ];
    fakeBackend({ list_scans: () => SCANS, compare_scans: () => answers.shift()!() });
    render(<HistoryView />);
    await user.click(await findRow(5));
    await user.click(row(3)); // null
    await user.click(row(3));
    await user.click(row(3)); // rejected
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toMatch(/^The two scans could not be compared: Halvex could not use its history file\..*System message: database error: locked$/);
    expect(toasts.danger).not.toHaveBeenCalled();
    // A new pick takes it away.
    await user.click(row(3));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Pick one more scan of the same folder.")).toBeTruthy();

    await user.click(row(2)); // picks 5, 2: the slow answer
    await user.click(row(3)); // picks 2, 3: answered at once
    expect(await screen.findByText("No folder changed size.")).toBeTruthy();
    await act(async () => slow.resolve(comparison(SCANS[2], SCANS[0], [{ relPath: "x", before: 1, after: 2, delta: 1, kind: "grown", smallestSaved: MiB }])));
    expect(screen.getByText("No folder changed size.")).toBeTruthy();
  });
});

describe("HistoryView labels", () => {
  const MINUTE = T - (T % 60);
  const at = (id: number, startedAt: number) => ({ ...scan(id, "/home/me", 0, id), startedAt });

  it("tells apart scans of one folder made in the same minute by their seconds, and in the same second by their order", async () => {
    const user = userEvent.setup();
    const scans = [at(4, MINUTE + 40), at(3, MINUTE + 40), at(2, MINUTE + 5), at(1, MINUTE - 3600), { ...at(9, MINUTE + 5), root: "/data" }];
    fakeBackend({ list_scans: () => scans, compare_scans: () => comparison(scans[2], scans[0]) });
    render(<HistoryView />);
    await screen.findByTitle("/home/me");
    const labels = rowsOf("/home/me").map((r) => r.firstElementChild!.textContent);
    const second = (s: number) => formatDate(s, true);
    expect(labels).toEqual([`${second(MINUTE + 40)} (2)`, `${second(MINUTE + 40)} (1)`, second(MINUTE + 5), formatDate(MINUTE - 3600)]);
    expect(new Set(labels).size).toBe(4);
    expect(second(MINUTE + 5)).not.toBe(formatDate(MINUTE + 5));
    // Alone in its folder, a scan of the same minute keeps the short label.
    expect(rowsOf("/data")[0].firstElementChild!.textContent).toBe(formatDate(MINUTE + 5));

    // The comparison's header tells its two scans apart the same way.
    await user.click(rowsOf("/home/me")[0]);
    await user.click(rowsOf("/home/me")[2]);
    expect(await screen.findByText(`${second(MINUTE + 5)} → ${second(MINUTE + 40)}`)).toBeTruthy();
  });
});

describe("HistoryView delete", () => {
  it("deletes an entry without picking it and reloads the list", async () => {
    const user = userEvent.setup();
    let listed = SCANS;
    const backend = fakeBackend({
      list_scans: () => listed,
      delete_scan_record: ({ id }) => {
        listed = listed.filter((s) => s.id !== id);
        return null;
      },
    });
    render(<HistoryView />);
    await findRow(3);
    await user.click(deleteButton(3));
    expect(backend.calls("delete_scan_record")).toEqual([{ id: 3 }]);
    await waitFor(() => expect(hasRow(3)).toBe(false));
    // Scan 5 now counts against scan 2: still 12 GB after 10 GB.
    expect(row(5).textContent).toContain("2.0 GB12.0 GB");
    expect(screen.getByText("Select two scans to compare them.")).toBeTruthy();

    // The keyboard works the same: Enter on the button deletes, Enter on the row picks.
    deleteButton(2).focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(hasRow(2)).toBe(false));
    expect(screen.getByText("Select two scans to compare them.")).toBeTruthy();
    row(5).focus();
    await user.keyboard("{Enter}");
    expect(row(5).getAttribute("aria-pressed")).toBe("true");

    // Deleting the only scan of a folder removes the folder.
    await user.click(deleteButton(1));
    await waitFor(() => expect(hasRow(1)).toBe(false));
    await user.click(deleteButton(4));
    await waitFor(() => expect(screen.queryByRole("group", { name: "/data" })).toBeNull());
  });

  it("takes a deleted scan out of the comparison on screen", async () => {
    const user = userEvent.setup();
    let listed = SCANS;
    fakeBackend({
      list_scans: () => listed,
      compare_scans: () => comparison(SCANS[2], SCANS[0]),
      delete_scan_record: ({ id }) => {
        listed = listed.filter((s) => s.id !== id);
        return null;
      },
    });
    render(<HistoryView />);
    await user.click(await findRow(5));
    await user.click(row(3));
    expect(await screen.findByText("No folder changed size.")).toBeTruthy();
    await user.click(deleteButton(3));
    expect(await screen.findByText("Pick one more scan of the same folder.")).toBeTruthy();
    expect(screen.queryByText("No folder changed size.")).toBeNull();
    expect(row(5).getAttribute("aria-pressed")).toBe("true");
  });

  it("says a failed delete under its row, only in History, until dismissed; the list stays as it was", async () => {
    const user = userEvent.setup();
    const toasts = spyToasts();
    const backend = fakeBackend({
      list_scans: () => SCANS,
      delete_scan_record: () => {
        throw "database error: attempt to write a readonly database";
      },
    });
    const { unmount } = render(<HistoryView />);
    await findRow(3);
    await user.click(deleteButton(3));
    const alert = await screen.findByRole("alert");
    expect(backend.calls("list_scans")).toHaveLength(1);
    expect(toasts.danger).not.toHaveBeenCalled();
    // At the row whose delete failed, in words, the system's text on its own line.
    expect(row(3).nextElementSibling).toBe(alert);
    expect(alert.textContent).toMatch(/^This saved scan was not deleted: Halvex's history file is read-only\..*System message: database error: attempt to write a readonly databaseDismiss$/);

    // Other work in the list leaves it; Dismiss takes it away and gives focus to its row.
    await user.click(row(5));
    expect(screen.getByRole("alert")).toBe(alert);
    await user.click(within(alert).getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(document.activeElement).toBe(row(3));

    // Said again, then the view is left: it does not come along, nor back with the next visit.
    await user.click(deleteButton(3));
    await screen.findByRole("alert");
    unmount();
    expect(screen.queryByRole("alert")).toBeNull();
    render(<HistoryView />);
    await findRow(3);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(toasts.danger).not.toHaveBeenCalled();
  });
});
