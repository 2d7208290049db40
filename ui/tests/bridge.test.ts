import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../src/bridge/api";
import type { HostBridge } from "../src/bridge/host";
import { createChannel, errorText, invoke } from "../src/bridge/ipc";
import { installFakeBridge, removeBridge } from "./support";

let bridge: HostBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(removeBridge);

describe("Channel delivery order", () => {
  function channelWithLog() {
    const seen: unknown[] = [];
    const channel = createChannel<string>((m) => seen.push(m));
    const deliver = (payload: object) => bridge.runCallback(channel.id, payload);
    return { channel, seen, deliver };
  }

  it("hands messages over by index whatever order they arrive in", () => {
    const { seen, deliver } = channelWithLog();
    deliver({ index: 1, message: "b" });
    expect(seen).toEqual([]);
    deliver({ index: 0, message: "a" });
    expect(seen).toEqual(["a", "b"]);
    deliver({ index: 2, message: "c" });
    expect(seen).toEqual(["a", "b", "c"]);
  });

  it("unregisters at once on an end notice that is already in turn", () => {
    const { channel, deliver } = channelWithLog();
    expect(bridge.callbacks.has(channel.id)).toBe(true);
    deliver({ index: 0, end: true });
    expect(bridge.unregisterCallback).toHaveBeenCalledWith(channel.id);
    expect(bridge.callbacks.has(channel.id)).toBe(false);
  });

  it("keeps an early end notice until the missing message arrives", () => {
    const { channel, seen, deliver } = channelWithLog();
    deliver({ index: 0, message: "a" });
    deliver({ index: 2, end: true });
    expect(bridge.unregisterCallback).not.toHaveBeenCalled();
    deliver({ index: 1, message: "b" });
    expect(seen).toEqual(["a", "b"]);
    expect(bridge.unregisterCallback).toHaveBeenCalledTimes(1);
    expect(bridge.unregisterCallback).toHaveBeenCalledWith(channel.id);
  });

  it("stays registered while a message before the end is missing", () => {
    const { seen, deliver } = channelWithLog();
    deliver({ index: 2, end: true });
    deliver({ index: 1, message: "b" });
    expect(seen).toEqual([]);
    expect(bridge.unregisterCallback).not.toHaveBeenCalled();
  });

  it("goes on after a throwing handler and rethrows in a microtask", () => {
    const queued: Array<() => void> = [];
    vi.spyOn(globalThis, "queueMicrotask").mockImplementation((fn) => void queued.push(fn));
    const seen: string[] = [];
    const failure = new Error("handler broke");
    const channel = createChannel<string>((m) => {
      seen.push(m);
      if (m === "a") throw failure;
    });
    bridge.runCallback(channel.id, { index: 0, message: "a" });
    bridge.runCallback(channel.id, { index: 1, message: "b" });
    expect(seen).toEqual(["a", "b"]);
    expect(queued).toHaveLength(1);
    expect(queued[0]).toThrow(failure);
  });

  it("serialises as its id string and works without a handler", () => {
    const channel = createChannel();
    expect(JSON.stringify({ onProgress: channel })).toBe(`{"onProgress":"__CHANNEL__:${channel.id}"}`);
    expect(() => bridge.runCallback(channel.id, { index: 0, message: 1 })).not.toThrow();
  });
});

describe("invoke and api", () => {
  it("sends an empty object for a command without arguments", async () => {
    await invoke("get_summary");
    expect(bridge.invoke).toHaveBeenCalledWith("get_summary", {});
  });

  it("passes the rejection through unchanged", async () => {
    installFakeBridge(() => {
      throw "No scan loaded. Run a scan first.";
    });
    await expect(api.getNode(3)).rejects.toBe("No scan loaded. Run a scan first.");
  });

  it("builds each command's argument object with its keys in order", async () => {
    const sent: Array<[string, string]> = [];
    installFakeBridge((cmd, args) => void sent.push([cmd, JSON.stringify(args)]));
    const cases: Array<[() => Promise<unknown>, string, string]> = [
      [() => api.appInfo(), "app_info", "{}"],
      [() => api.pickFolder(), "pick_folder", "{}"],
      [() => api.cancelJob(), "cancel_job", "{}"],
      [() => api.getChildren(4, "name", "asc"), "get_children", '{"id":4,"sort":"name","dir":"asc","offset":0,"limit":2000}'],
      [() => api.getChildren(4, "size", "desc", 0, 5000), "get_children", '{"id":4,"sort":"size","dir":"desc","offset":0,"limit":5000}'],
      [() => api.getAncestors(9), "get_ancestors", '{"id":9}'],
      [() => api.setMark(2, null), "set_mark", '{"id":2,"rating":null}'],
      [() => api.listFiles(2), "list_files", '{"id":2}'],
      [() => api.deleteFile(2, "a.txt", null), "delete_file", '{"id":2,"name":"a.txt","confirm":null}'],
      [() => api.reveal(5), "reveal", '{"id":5,"file":null}'],
      [() => api.compareScans(7, 3), "compare_scans", '{"a":7,"b":3}'],
      [() => api.deleteScanRecord(7), "delete_scan_record", '{"id":7}'],
      [() => api.deleteDupes(7, [{ group: 1, index: 0 }]), "delete_dupes", '{"selections":[{"group":1,"index":0}],"resultId":7}'],
      [
        () => api.uninstallApp(4, "x", true, ["/a"]),
        "uninstall_app",
        '{"id":"x","removeApp":true,"leftovers":["/a"],"listId":4}',
      ],
    ];
    for (const [call, cmd, args] of cases) {
      sent.length = 0;
      await call();
      expect(sent).toEqual([[cmd, args]]);
    }
  });

  it("gives each progress call a fresh channel that receives the caller's messages", async () => {
    const sent: Array<Record<string, unknown>> = [];
    installFakeBridge((_cmd, args) => void sent.push(args as Record<string, unknown>));
    const seen: unknown[] = [];
    await api.startScan("/data", (p) => seen.push(p));
    await api.findDupes("/data", 1024, (p) => seen.push(p));
    await api.deleteSafe([1, 2], (p) => seen.push(p));

    expect(Object.keys(sent[0])).toEqual(["root", "onProgress"]);
    expect(Object.keys(sent[1])).toEqual(["root", "minBytes", "onProgress"]);
    expect(Object.keys(sent[2])).toEqual(["ids", "onProgress"]);
    const ids = sent.map((args) => Number(String(args.onProgress).replace("__CHANNEL__:", "")));
    expect(new Set(ids).size).toBe(3);

    window.__HALVEX__!.runCallback(ids[1], { index: 0, message: { stage: "done", done: 0, total: 0 } });
    expect(seen).toEqual([{ stage: "done", done: 0, total: 0 }]);
  });
});

describe("errorText", () => {
  it.each([
    ["No scan loaded. Run a scan first.", "No scan loaded. Run a scan first."],
    [new Error("boom"), "boom"],
    [null, "null"],
    [42, "42"],
    [{ code: 5 }, '{"code":5}'],
    [undefined, "undefined"],
  ])("of %o is %s", (value, text) => {
    expect(errorText(value)).toBe(text);
  });
});
