import { describe, expect, it, vi } from "vitest";
import type { ScanComparison, ScanRecord } from "../src/bridge/types";
import { createHistoryStore, type HistoryClient } from "../src/stores/historyStore";
import { deferred } from "./support";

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
  return { client, store: createHistoryStore(client) };
}

describe("history store", () => {
  it("loads the list, and keeps a failed load's words for the view, leaving the list unloaded until one succeeds", async () => {
    const { client, store } = fakes();
    client.listScans.mockRejectedValueOnce("database error: locked");
    await store.getState().load();
    expect(store.getState().scans).toBeNull();
    expect(store.getState().loadFailure).toEqual({
      what: "The saved scans could not be listed: Halvex could not use its history file.",
      advice: expect.stringMatching(/^Check that .* then try again\.$/),
      detail: "database error: locked",
    });
    await store.getState().load();
    expect(store.getState()).toMatchObject({ scans: SCANS, loadFailure: null });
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

  it("reloads after a delete, and keeps a failed delete's words for its scan, keeping the list", async () => {
    const { client, store } = fakes();
    await store.getState().load();
    client.deleteScanRecord.mockRejectedValueOnce("database error: database is locked");
    expect(await store.getState().remove(SCANS[1])).toBe(false);
    expect(client.listScans).toHaveBeenCalledTimes(1);
    expect(store.getState().deleteFailure).toEqual({
      id: 2,
      words: {
        what: "This saved scan was not deleted: another program is using Halvex's history file.",
        advice: "Close any other Halvex window, then try again.",
        detail: "database error: database is locked",
      },
    });
    // Another scan's delete leaves it; trying the same scan again takes it away.
    await store.getState().remove(SCANS[0]);
    expect(store.getState().deleteFailure?.id).toBe(2);

    client.listScans.mockResolvedValueOnce([SCANS[0], SCANS[2]]);
    await store.getState().remove(SCANS[1]);
    expect(store.getState().deleteFailure).toBeNull();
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
    const { client, store } = fakes();
    const detach = store.attach();
    client.listScans.mockRejectedValueOnce("late");
    const loading = store.getState().load();
    detach();
    await loading;
    expect(store.getState().loadFailure).toBeNull();
    await store.getState().load();
    expect(store.getState().scans).toBeNull();
    store.attach();
    await store.getState().load();
    expect(store.getState().scans).toEqual(SCANS);
  });
});
