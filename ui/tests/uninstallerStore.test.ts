import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DeleteReport, InstalledApp } from "../src/bridge/types";
import { setSizePlatform } from "../src/lib/format";
import { createUninstallerStore, type UninstallerClient } from "../src/stores/uninstallerStore";
import { deferred, fakeNotices, installedApp } from "./support";

const app = (id: string, leftovers: string[]) =>
  installedApp({ id, name: id, leftovers: leftovers.map((path) => ({ path, bytes: 1024, isDir: true })) });
const EDITOR = app("Editor", ["/d/a", "/d/b"]);
const BARE = app("Bare", []);
const report = (failures: DeleteReport["failures"] = []): DeleteReport => ({
  bytesFreed: 2048,
  filesDeleted: 2,
  foldersDeleted: 0,
  failures,
  cancelled: false,
});

function fakes() {
  const client = {
    listApps: vi.fn(async () => [EDITOR, BARE]),
    uninstallApp: vi.fn(async (_listId: number, _id: string, _removeApp: boolean, _leftovers: string[]) => report()),
  } satisfies UninstallerClient;
  const notices = fakeNotices();
  return { client, notices, store: createUninstallerStore(client, notices) };
}

describe("uninstaller store", () => {
  beforeEach(() => setSizePlatform("linux"));

  it("offers every leftover of a new choice, keeps the ticks when the same app is chosen again", async () => {
    const { store } = fakes();
    await store.getState().load();
    const s = store.getState();
    s.choose(EDITOR);
    expect([...store.getState().removal.ticked]).toEqual(["/d/a", "/d/b"]);
    s.toggleLeftover("/d/a");
    s.setRemoveApp(false);
    s.choose(EDITOR);
    expect(store.getState().removal).toMatchObject({ removeApp: false, ticked: new Set(["/d/b"]) });
    s.choose(BARE);
    expect(store.getState().removal).toMatchObject({ removeApp: true, ticked: new Set() });
  });

  it("sends the choice in tick order, holds the dialog while it works, then reloads with nothing chosen", async () => {
    const { client, notices, store } = fakes();
    await store.getState().load();
    const s = store.getState();
    s.choose(EDITOR);
    s.toggleLeftover("/d/a");
    s.toggleLeftover("/d/a");
    s.setConfirmOpen(true);
    const answer = deferred<DeleteReport>();
    client.uninstallApp.mockReturnValueOnce(answer.promise);
    const removing = s.remove();
    expect(client.uninstallApp).toHaveBeenCalledWith(EDITOR.listId, "Editor", true, ["/d/b", "/d/a"]);
    s.setConfirmOpen(false);
    expect(store.getState().removal).toMatchObject({ working: true, confirmOpen: true });

    answer.resolve(report());
    await removing;
    expect(notices.success).toHaveBeenCalledWith("Removed Editor · freed 2.0 KB");
    expect(store.getState()).toMatchObject({ chosenApp: null, failureReport: null });
    expect(client.listApps).toHaveBeenCalledTimes(2);
  });

  it("lists what was left in place, or keeps the choice when the removal is refused", async () => {
    const { client, notices, store } = fakes();
    await store.getState().load();
    store.getState().choose(BARE);
    client.uninstallApp.mockRejectedValueOnce("the uninstaller exited with exit code: 3");
    await store.getState().remove();
    // Said in the panel, not as a notice that would follow the user to other views.
    expect(notices.danger).not.toHaveBeenCalled();
    expect(store.getState()).toMatchObject({
      chosenApp: BARE,
      removal: {
        working: false,
        confirmOpen: false,
        failure: { what: expect.stringMatching(/^Bare was not removed: /), detail: "the uninstaller exited with exit code: 3" },
      },
    });
    store.getState().dismissRemovalFailure();
    expect(store.getState().removal.failure).toBeNull();

    const failures = [{ path: "/d/a", reason: "inUse" as const, message: "busy", kept: null }];
    client.uninstallApp.mockResolvedValueOnce(report(failures));
    await store.getState().remove();
    expect(store.getState().failureReport?.failures).toEqual(failures);
    expect(notices.success).not.toHaveBeenCalled();
  });

  it("shows the open app as the reload lists it: ticks kept for leftovers still there, new ones unticked", async () => {
    const { client, store } = fakes();
    await store.getState().load();
    store.getState().choose(EDITOR);
    store.getState().toggleLeftover("/d/b");
    const changed = { ...app("Editor", ["/d/a", "/d/c"]), bytes: 99, listId: 2 };
    client.listApps.mockResolvedValueOnce([changed, BARE]);
    await store.getState().load();
    expect(store.getState().chosenApp).toBe(changed);
    expect(store.getState().removal).toMatchObject({ removeApp: true, ticked: new Set(["/d/a"]) });
    // The removal names the list the panel now shows it from.
    await store.getState().remove();
    expect(client.uninstallApp).toHaveBeenLastCalledWith(changed.listId, "Editor", true, ["/d/a"]);

    // Gone from the new list: the panel closes.
    client.listApps.mockResolvedValueOnce([BARE]);
    await store.getState().load();
    expect(store.getState()).toMatchObject({ chosenApp: null, removal: { ticked: new Set() } });
  });

  it("shows the spinner again on every load, and a failed one in the list's place, never as an empty list", async () => {
    const { client, notices, store } = fakes();
    await store.getState().load();
    const listing = deferred<InstalledApp[]>();
    client.listApps.mockReturnValueOnce(listing.promise);
    const loading = store.getState().load();
    expect(store.getState()).toMatchObject({ appList: null, listFailure: null });
    listing.reject("registry unavailable");
    await loading;
    expect(store.getState().appList).toBeNull();
    expect(store.getState().listFailure).toMatchObject({ what: expect.stringContaining("The installed apps could not be listed") });
    expect(notices.danger).not.toHaveBeenCalled();
    // The next load clears it.
    await store.getState().load();
    expect(store.getState()).toMatchObject({ appList: [EDITOR, BARE], listFailure: null });
  });
});
