import { describe, expect, it, vi } from "vitest";
import type { ScanComparison, ScanRecord } from "../src/bridge/types";
import { createHistoryStore, type HistoryClient } from "../src/stores/historyStore";
import { deferred, fakeNotices } from "./support";

const scan = (id: number, root = "/home/me"): ScanRecord => ({
  id,
  root,
  startedAt: 1_780_000_000 - id,
  totalBytes: id * 1000,
  totalFiles: 1,
  safeBytes: 0,
  warningBytes: 0,
  criticalBytes: 0,
});
const SCANS = [scan(3), scan(2, "/data"), scan(1)];
const comparison = (older: number, newer: number): ScanComparison => ({ older: scan(older), newer: scan(newer), changes: [] });

function fakes() {
  const client = {
    listScans: vi.fn(async () => SCANS),
    compareScans: vi.fn(async (a: number, b: number): Promise<ScanComparison | null> => comparison(a, b)),
    deleteScanRecord: vi.fn(async (_id: number) => null),
  } satisfies HistoryClient;
  const notices = fakeNotices();
  return { client, notices, store: createHistoryStore(client, notices) };
}

describe("history store", () => {
  it("loads the list, and toasts a failed load leaving the list unloaded", async () => {
    const { client, notices, store } = fakes();
    client.listScans.mockRejectedValueOnce("database error: locked");
    await store.getState().load();
    expect(store.getState().scans).toBeNull();
    expect(notices.danger).toHaveBeenCalledWith(
      "The saved scans could not be listed: Halvex could not use its history file. Check that Halvex's history file is there, can be written by your account and lies on a working disk, then try again. (database error: locked)",
    );
    await store.getState().load();
    expect(store.getState().scans).toEqual(SCANS);
  });

  it("compares the second pick of a folder and shows only the answer to the newest picks", async () => {
    const { client, store } = fakes();
    await store.getState().load();
    const late = deferred<ScanComparison | null>();
    client.compareScans.mockReturnValueOnce(late.promise);
    await store.getState().pick(SCANS[0]);
    expect(store.getState().picks).toEqual([3]);
    const first = store.getState().pick(SCANS[2]);
    expect(client.compareScans).toHaveBeenCalledWith(3, 1);

    // Unpicking before the answer: the answer no longer belongs to what is shown.
    await store.getState().pick(SCANS[2]);
    late.resolve(comparison(1, 3));
    await first;
    expect(store.getState()).toMatchObject({ picks: [3], comparison: null });
  });

  it("reloads after a delete, and reports a failed delete keeping the list", async () => {
    const { client, notices, store } = fakes();
    await store.getState().load();
    client.deleteScanRecord.mockRejectedValueOnce("database error: database is locked");
    await store.getState().remove(SCANS[1]);
    expect(client.listScans).toHaveBeenCalledTimes(1);
    expect(notices.danger).toHaveBeenCalledWith(
      "The saved scan was not deleted: another program is using Halvex's history file. Close any other Halvex window, then try again. (database error: database is locked)",
    );

    client.listScans.mockResolvedValueOnce([SCANS[0], SCANS[2]]);
    await store.getState().remove(SCANS[1]);
    expect(client.deleteScanRecord).toHaveBeenLastCalledWith(2);
    expect(store.getState().scans?.map((s) => s.id)).toEqual([3, 1]);
  });

  it("drops a deleted scan from the picks and its comparison from view; other deletes leave them", async () => {
    const { client, store } = fakes();
    await store.getState().load();
    await store.getState().pick(SCANS[0]);
    await store.getState().pick(SCANS[2]);
    expect(store.getState().comparison).toEqual(comparison(3, 1));

    client.listScans.mockResolvedValueOnce([SCANS[0], SCANS[2]]);
    await store.getState().remove(SCANS[1]);
    expect(store.getState()).toMatchObject({ picks: [3, 1], comparison: comparison(3, 1) });

    client.listScans.mockResolvedValueOnce([SCANS[0]]);
    await store.getState().remove(SCANS[2]);
    expect(store.getState()).toMatchObject({ picks: [3], comparison: null });
  });

  it("never shows a comparison that answers after one of its scans was deleted", async () => {
    const { client, store } = fakes();
    await store.getState().load();
    await store.getState().pick(SCANS[0]);
    const late = deferred<ScanComparison | null>();
    client.compareScans.mockReturnValueOnce(late.promise);
    const comparing = store.getState().pick(SCANS[2]);
    client.listScans.mockResolvedValueOnce([SCANS[0], SCANS[1]]);
    await store.getState().remove(SCANS[2]);
    late.resolve(comparison(1, 3));
    await comparing;
    expect(store.getState()).toMatchObject({ picks: [3], comparison: null });
  });

  it("drops a load that answers after the view was left, until it is shown again", async () => {
    const { client, notices, store } = fakes();
    const detach = store.attach();
    client.listScans.mockRejectedValueOnce("late");
    const loading = store.getState().load();
    detach();
    await loading;
    expect(notices.danger).not.toHaveBeenCalled();
    await store.getState().load();
    expect(store.getState().scans).toBeNull();
    store.attach();
    await store.getState().load();
    expect(store.getState().scans).toEqual(SCANS);
  });
});
