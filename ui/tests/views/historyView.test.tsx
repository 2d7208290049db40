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

  it("shows a failed load as a toast and leaves the list empty", async () => {
    const toasts = spyToasts();
    fakeBackend({
      list_scans: () => {
        throw "database error: disk I/O error";
      },
    });
    render(<HistoryView />);
    await waitFor(() => expect(toasts.danger).toHaveBeenCalledWith(expect.stringMatching(/^The saved scans could not be listed: the disk reported an error .*\(database error: disk I\/O error\)$/)));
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
          { relPath: "", before: 10e9, after: 12e9, delta: 2e9, kind: "grown" },
          { relPath: "old/stuff", before: 5e8, after: 0, delta: -5e8, kind: "gone" },
          { relPath: "a/b/c/d/e", before: 4.58e7, after: 0, delta: -4.58e7, kind: "gone" },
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
    expect(items[1].textContent).toBe("smallerold/stuffunder 1.05 MB now, or gonewas 500 MB");
    expect(items[2].textContent).toBe("smallera/b/c/d/eunder 10.49 MB now, or gonewas 45.8 MB");
    expect(items[1].textContent).not.toMatch(/0 B/);
    expect(within(items[1]).getByTitle("old/stuff").textContent).toBe("old/stuff");

    // Unpicking one of the two drops the comparison at once.
    await user.click(row(3));
    expect(screen.queryByRole("list", { name: "Changed folders" })).toBeNull();
    expect(screen.getByText("Pick one more scan of the same folder.")).toBeTruthy();
  });

  it("shows no comparison for a null answer, a rejection, or an answer to earlier picks", async () => {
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
    await waitFor(() => expect(toasts.danger).toHaveBeenCalledWith(expect.stringMatching(/^The two scans could not be compared: Halvex could not use its history file\. .*\(database error: locked\)$/)));
    expect(screen.getByText("Select two scans to compare them.")).toBeTruthy();

    await user.click(row(2)); // picks 3, 2: the slow answer
    await user.click(row(5)); // picks 2, 5: answered at once
    expect(await screen.findByText("No folder changed size.")).toBeTruthy();
    await act(async () => slow.resolve(comparison(SCANS[2], SCANS[0], [{ relPath: "x", before: 1, after: 2, delta: 1, kind: "grown" }])));
    expect(screen.getByText("No folder changed size.")).toBeTruthy();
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

  it("keeps the list as it was when a delete fails, and says why", async () => {
    const user = userEvent.setup();
    const toasts = spyToasts();
    const backend = fakeBackend({
      list_scans: () => SCANS,
      delete_scan_record: () => {
        throw "database error: readonly";
      },
    });
    render(<HistoryView />);
    await findRow(3);
    await user.click(deleteButton(3));
    await waitFor(() => expect(backend.calls("delete_scan_record")).toHaveLength(1));
    expect(backend.calls("list_scans")).toHaveLength(1);
    await waitFor(() => expect(toasts.danger).toHaveBeenCalledWith(expect.stringMatching(/^The saved scan was not deleted: Halvex could not use its history file\. .*\(database error: readonly\)$/)));
    expect(row(3)).toBeTruthy();
  });
});
