import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DeleteOutcome, FileEntry, NodeView } from "../../src/bridge/types";
import { useScanStore } from "../../src/stores/scanStore";
import { useViewStore } from "../../src/stores/viewStore";
import { DeleteSelectedDialog, deleteHeading, deleteProgressText } from "../../src/views/diskUsage/dialogs/DeleteSelectedDialog";
import { FilesDialog, SIZE_ON_DISK_HINT } from "../../src/views/diskUsage/dialogs/FilesDialog";
import { deferred, lastNamePart, removeBridge } from "../support";
import { childrenFrom, fakeBackend, node, report, resetStores, summaryOf } from "./fixtures";
import { spyToasts } from "../views/fakeBackend";

const file = (name: string, extra: Partial<FileEntry> = {}): FileEntry => ({
  name,
  bytes: 8192,
  modified: 1_700_000_000,
  isLink: false,
  ...extra,
});

let backend: ReturnType<typeof fakeBackend>;
let toasts: { success: ReturnType<typeof vi.fn>; warning: ReturnType<typeof vi.fn>; danger: ReturnType<typeof vi.fn> };

beforeEach(() => {
  resetStores();
  backend = fakeBackend({ get_children: childrenFrom({ 0: [node(1), node(2)] }) });
  useScanStore.setState({ phase: "ready", summary: summaryOf() });
  toasts = spyToasts() as never;
});
afterEach(removeBridge);

/** The files dialog as the tree holds it: open for one folder until closed. */
function FilesHost({ folder }: { folder: NodeView }) {
  const [open, setOpen] = useState<NodeView | null>(folder);
  return <FilesDialog node={open} onClose={() => setOpen(null)} />;
}

const outcome = (failures = 0, extra = {}): DeleteOutcome => ({
  report: report(failures, { bytesFreed: 8192, ...extra }),
  summary: summaryOf(),
});

describe("FilesDialog", () => {
  it("lists the files with link marks and missing dates, in the back end's order", async () => {
    backend.on("list_files", () => [file("big.bin", { bytes: 5_000_000 }), file("link", { isLink: true, modified: null })]);
    render(<FilesHost folder={node(4, { ratingReason: "A cache." })} />);
    const rows = within(await screen.findByRole("list", { name: "Files" })).getAllByRole("listitem");
    expect(rows.map((r) => r.textContent)).toEqual([expect.stringMatching(/^big\.bin.*5\.0 MB$/), "link(link)—8.2 KB"]);
    expect(screen.getByText(/^A cache\. Only files directly in this folder are listed/)).toBeTruthy();
    // The folder's path under its name: cut before its last name, whole as tooltip.
    expect(lastNamePart(screen.getByTitle("/r/n4"))).toBe("n4");
    expect(backend.calls("list_files")).toEqual([{ id: 4 }]);
  });

  it("says that it is loading until the list arrives, and tells what a size is", async () => {
    const listing = deferred<FileEntry[]>();
    backend.on("list_files", () => listing.promise);
    render(<FilesHost folder={node(4)} />);
    expect(screen.getByText("Loading files…")).toBeTruthy();
    // A sparse disk image takes less space than its length: the size is the space taken.
    await act(async () => listing.resolve([file("disk.img", { bytes: 0 })]));
    expect(screen.queryByText("Loading files…")).toBeNull();
    expect(screen.getByText("0 B").getAttribute("title")).toBe(SIZE_ON_DISK_HINT);
  });

  it("keeps a link's mark outside its name, which is never cut", async () => {
    const name = "Photos Library.photoslibrary-original-export-2026-03.heic";
    backend.on("list_files", () => [file(name, { isLink: true })]);
    render(<FilesHost folder={node(4)} />);
    const shown = await screen.findByTitle(name);
    expect(shown.textContent).toBe(name);
    expect(shown.className).not.toMatch(/truncate/);
    expect(shown.contains(screen.getByText("(link)"))).toBe(false);
  });

  it("shows a rejection in place of the list, and an empty folder's note", async () => {
    backend.on("list_files", () => {
      throw "That folder is no longer in the scan.";
    });
    const { unmount } = render(<FilesHost folder={node(4)} />);
    expect((await screen.findByRole("alert")).textContent).toBe(
      "The files of this folder could not be listed: the folder is no longer in the scan.Rescan to see the disk as it is now.",
    );
    expect(screen.queryByText("Loading files…")).toBeNull();
    unmount();

    backend.on("list_files", () => []);
    render(<FilesHost folder={node(5)} />);
    expect(await screen.findByText("No files directly in this folder.")).toBeTruthy();
  });

  it("never shows a late listing for a folder that is no longer open", async () => {
    const late = deferred<FileEntry[]>();
    backend.on("list_files", (a) => (a.id === 4 ? late.promise : [file("mine.txt")]));
    const { rerender } = render(<FilesDialog node={node(4)} onClose={() => {}} />);
    rerender(<FilesDialog node={node(5)} onClose={() => {}} />);
    await screen.findByText("mine.txt");
    await act(async () => late.resolve([file("theirs.txt")]));
    expect(screen.queryByText("theirs.txt")).toBeNull();
  });
});

describe("FileDeleteDialog", () => {
  async function chooseFile(folder: NodeView, files: FileEntry[], name: string) {
    const user = userEvent.setup();
    backend.on("list_files", () => files);
    render(<FilesHost folder={folder} />);
    await user.click(await screen.findByRole("button", { name: `Delete ${name}` }));
    return { user, dialog: await screen.findByRole("alertdialog") };
  }

  it("in a Critical folder asks for the exact name and sends what was typed", async () => {
    const { user, dialog } = await chooseFile(node(4, { rating: "critical" }), [file("Key.pem")], "Key.pem");
    backend.on("delete_file", () => outcome());
    expect(within(dialog).getByRole("heading").textContent).toBe("This file is in a Critical location");
    const field = within(dialog).getByRole("textbox", { name: "Type Key.pem to confirm" });
    expect(document.activeElement).toBe(field);
    const confirm = within(dialog).getByRole("button", { name: "I understand, delete this file" });
    // Pasted rather than typed: the rule is about the whole text, and each typed key redraws.
    for (const wrong of ["key.pem", "Key.pem "]) {
      await user.clear(field);
      await user.paste(wrong);
      expect(confirm.hasAttribute("disabled") || confirm.getAttribute("aria-disabled") === "true").toBe(true);
    }
    await user.clear(field);
    await user.paste("Key.pem");
    await user.click(confirm);
    await waitFor(() => expect(backend.calls("delete_file")).toEqual([{ id: 4, name: "Key.pem", confirm: "Key.pem" }]));
  });

  // A folder is rated by the most severe folder inside it, so what the scan did not count adds
  // nothing to its rating: a Warning folder next to one not listed may hold something Critical.
  it.each<[string, Partial<NodeView>, RegExp]>([
    ["holding a folder not counted", { rating: "warning", partial: true }, /A folder inside this one was not counted/],
    ["not listed", { rating: "warning", issue: "notListed" }, /The scan was stopped before it listed this folder/],
    ["not readable", { rating: "safe", issue: "permissionDenied" }, /The scan could not read this folder/],
  ])("in a folder %s asks for the name as a Critical folder does", async (_, extra, why) => {
    const { user, dialog } = await chooseFile(node(4, extra), [file("README")], "README");
    backend.on("delete_file", () => outcome());
    expect(within(dialog).getByRole("heading").textContent).toBe("This file is next to what the scan did not count");
    expect(dialog.textContent).toMatch(why);
    const confirm = within(dialog).getByRole("button", { name: "I understand, delete this file" });
    expect(confirm.hasAttribute("disabled") || confirm.getAttribute("aria-disabled") === "true").toBe(true);
    await user.paste("README");
    await user.click(confirm);
    await waitFor(() => expect(backend.calls("delete_file")).toEqual([{ id: 4, name: "README", confirm: "README" }]));
  });

  it("in a Critical folder takes Enter for the delete button, only once the name matches", async () => {
    const { user, dialog } = await chooseFile(node(4, { rating: "critical" }), [file("Key.pem")], "Key.pem");
    backend.on("delete_file", () => outcome());
    const field = within(dialog).getByRole("textbox", { name: "Type Key.pem to confirm" });
    await user.paste("key.pem");
    await user.keyboard("{Enter}");
    expect(backend.calls("delete_file")).toEqual([]);
    expect(screen.getByRole("alertdialog")).toBe(dialog);
    await user.clear(field);
    await user.paste("Key.pem");
    await user.keyboard("{Enter}");
    await waitFor(() => expect(backend.calls("delete_file")).toEqual([{ id: 4, name: "Key.pem", confirm: "Key.pem" }]));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(toasts.success).toHaveBeenCalledWith("Deleted Key.pem · freed 8.2 KB");
  });

  it("in a Safe folder asks no name, sends no confirmation, and drops the deleted row", async () => {
    const { user, dialog } = await chooseFile(node(4), [file("a.log")], "a.log");
    backend.on("delete_file", () => outcome());
    expect(within(dialog).getByRole("heading").textContent).toBe("Delete “a.log”?");
    expect(within(dialog).queryByRole("textbox")).toBeNull();
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(dialog.textContent).toContain("a.log (8.2 KB) will be deleted permanently. It is not moved to the Trash.");
    // Escape does what Cancel does: the confirmation closes, the files list beneath it stays.
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(backend.calls("delete_file")).toEqual([]);

    await user.click(screen.getByRole("button", { name: "Delete a.log" }));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete permanently" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(backend.calls("delete_file")).toEqual([{ id: 4, name: "a.log", confirm: null }]);
    expect(toasts.success).toHaveBeenCalledWith("Deleted a.log · freed 8.2 KB");
    expect(screen.getByText("No files directly in this folder.")).toBeTruthy();
  });

  it("names the Recycle Bin on Windows and warns in a Warning folder", async () => {
    useViewStore.setState({ info: { version: "0.1.0", platform: "windows", homeDir: "", rulesVersion: 1, material: "mica", historyFile: "/home/me/.config/com.halvex.app/halvex.db" } });
    const { dialog } = await chooseFile(node(4, { rating: "warning" }), [file("x")], "x");
    expect(dialog.textContent).toContain("Halvex does not know whether this file is safe to remove.");
    expect(dialog.textContent).toContain("It is not moved to the Recycle Bin.");
  });

  it.each([
    ["left in place", "readOnly", true],
    ["already gone", "notFound", false],
  ] as const)("closes without a toast when the file was %s, keeping its row only while it exists", async (_, reason, kept) => {
    const { user, dialog } = await chooseFile(node(4), [file("ro.txt"), file("b")], "ro.txt");
    const failure = { path: "/r/n4/ro.txt", reason, message: "m", kept: null };
    backend.on("delete_file", () => ({ report: report(0, { bytesFreed: 0, failures: [failure] }), summary: summaryOf() }));
    await user.click(within(dialog).getByRole("button", { name: "Delete permanently" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(toasts.success).not.toHaveBeenCalled();
    expect(screen.queryByText("ro.txt") !== null).toBe(kept);
    expect(screen.getByText("b")).toBeTruthy();
    // Listed as skipped all the same.
    expect(useScanStore.getState().lastReport?.failures).toEqual([failure]);
  });

  it("stays open with the typed text after a rejection and shows it in a danger toast", async () => {
    const { user, dialog } = await chooseFile(node(4, { rating: "critical" }), [file("k")], "k");
    backend.on("delete_file", () => {
      throw "type the file name exactly to confirm deleting from a Critical folder";
    });
    await user.type(within(dialog).getByRole("textbox"), "k");
    await user.click(within(dialog).getByRole("button", { name: "I understand, delete this file" }));
    await waitFor(() =>
      expect(toasts.danger).toHaveBeenCalledWith(
        "Nothing was deleted: the name typed is not exactly the file's name. Type the file name exactly as shown, with the same capitals.",
      ),
    );
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    expect((within(dialog).getByRole("textbox") as HTMLInputElement).value).toBe("k");
    expect(useScanStore.getState().lastReport).toBeNull();
  });

  it("after each delete puts focus on the next file's button, the one before at the end, then Done", async () => {
    const { user } = await chooseFile(node(4), [file("a"), file("b"), file("c")], "b");
    backend.on("delete_file", () => outcome());
    const confirmDelete = async () =>
      user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete permanently" }));
    const focusOn = (name: string) => waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name })));

    await confirmDelete();
    await focusOn("Delete c");
    await user.keyboard("{Enter}");
    await confirmDelete();
    await focusOn("Delete a");
    await user.keyboard("{Enter}");
    await confirmDelete();
    await focusOn("Done");
    expect(backend.calls("delete_file").map((call) => (call as { name: string }).name)).toEqual(["b", "c", "a"]);
  });

  it("gives focus back to the file's own button when its delete is cancelled or fails", async () => {
    const { user, dialog } = await chooseFile(node(4), [file("a"), file("b")], "a");
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Delete a" })));

    backend.on("delete_file", () => outcome(1));
    await user.keyboard("{Enter}");
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete permanently" }));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Delete a" })));
  });

  /**
   * Where keyboard focus is at every change of the page and every focus move from now on: "body"
   * once it has fallen to the page, else the focused control's name. Noted as soon as the task
   * that made the change yields, so focus moved on within that task is never noted.
   */
  function focusTrail() {
    const trail: string[] = [];
    const note = () => {
      const el = document.activeElement;
      const seen = !el || el === document.body ? "body" : (el.getAttribute("aria-label") ?? el.textContent ?? "");
      if (trail.at(-1) !== seen) trail.push(seen);
    };
    const fell = (event: FocusEvent) => {
      if (event.relatedTarget === null) trail.push("body");
    };
    const observer = new MutationObserver(note);
    observer.observe(document.body, { subtree: true, childList: true, attributes: true });
    document.addEventListener("focusin", note);
    document.addEventListener("focusout", fell);
    return {
      trail,
      stop() {
        observer.disconnect();
        document.removeEventListener("focusin", note);
        document.removeEventListener("focusout", fell);
      },
    };
  }

  it.each([
    ["a delete", "Delete permanently", "Delete c"],
    ["a cancel", "Cancel", "Delete b"],
  ])("after %s hands focus from the confirmation straight to the files, never to the page", async (_, press, lands) => {
    const { user, dialog } = await chooseFile(node(4), [file("a"), file("b"), file("c")], "b");
    backend.on("delete_file", () => outcome());
    const focus = focusTrail();
    await user.click(within(dialog).getByRole("button", { name: press }));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: lands })));
    focus.stop();
    expect(focus.trail).not.toContain("body");
    expect(focus.trail.at(-1)).toBe(lands);
  });

  it("ignores Cancel and Escape while the delete runs", async () => {
    const answer = deferred<DeleteOutcome>();
    const { user, dialog } = await chooseFile(node(4), [file("a")], "a");
    backend.on("delete_file", () => answer.promise);
    await user.click(within(dialog).getByRole("button", { name: "Delete permanently" }));
    // The pressed button is off while the delete runs: focus stays in the dialog, not on the page.
    expect(document.activeElement).toBe(screen.getByRole("alertdialog"));
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await user.keyboard("{Escape}");
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    await act(async () => answer.resolve(outcome()));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  });
});

describe("DeleteSelectedDialog", () => {
  /** The dialog as the tree mounts it, listing the current selection of the store. */
  function DeleteHost({ onClose }: { onClose: () => void }) {
    const ticked = useScanStore((s) => s.ticked);
    const children = useScanStore((s) => s.children);
    const nodes = [...ticked].flatMap((id) => (children.get(0) ?? []).filter((n) => n.id === id));
    return <DeleteSelectedDialog open nodes={nodes} onClose={onClose} />;
  }

  async function openWith(ids: number[]) {
    await act(() => useScanStore.getState().applyChange(summaryOf()));
    act(() => ids.forEach((id) => useScanStore.getState().toggleTick(node(id))));
    const onClose = vi.fn();
    render(<DeleteHost onClose={onClose} />);
    return { user: userEvent.setup(), dialog: screen.getByRole("alertdialog"), onClose };
  }

  it("uses the singular for one folder and the plural for two", async () => {
    const { dialog } = await openWith([1]);
    expect(lastNamePart(within(dialog).getByTitle("/r/n1"))).toBe("n1");
    expect(within(dialog).getByRole("heading").textContent).toBe("Permanently delete 1 folder?");
    // A file in use is deleted here: only what the user may not delete stays, and what is
    // marked read-only, which the user could delete but Halvex leaves.
    expect(dialog.textContent).toContain(
      "This folder and everything inside it (1 file) will be deleted permanently, not moved to the Trash. Items you have no permission to delete are skipped and listed afterwards. Files marked read-only are left as they are, even where you could delete them.",
    );
    act(() => useScanStore.getState().toggleTick(node(2)));
    expect(within(dialog).getByRole("heading").textContent).toBe("Permanently delete 2 folders?");
    expect(dialog.textContent).toContain("These folders and everything inside them (3 files)");
    expect(within(dialog).getAllByRole("listitem").map((li) => li.textContent)).toEqual(["/r/n11.0 KB", "/r/n22.0 KB"]);
    expect(dialog.textContent).toContain("Space to free3.0 KB");
    expect(dialog.textContent).not.toContain("Space freed");
  });

  it("says, after a stopped scan, that the folders it did not list are kept", async () => {
    const stopped = "The scan was stopped early: folders it had not listed yet are kept";
    const { dialog } = await openWith([1]);
    expect(dialog.textContent).not.toContain(stopped);
    act(() => useScanStore.setState({ summary: summaryOf({ cancelled: true }) }));
    expect(dialog.textContent).toContain(`${stopped}, with everything inside them, and listed afterwards.`);
  });

  it("names what Windows skips instead", async () => {
    useViewStore.setState({ info: { version: "0.1.0", platform: "windows", homeDir: "C:\\Users\\me", rulesVersion: 1, material: "none", historyFile: "C:\\Users\\me\\AppData\\Roaming\\com.halvex.app\\halvex.db" } });
    const { dialog } = await openWith([1]);
    expect(dialog.textContent).toContain("Recycle Bin. Items that are in use or locked are skipped and listed afterwards.");
  });

  it("while it runs says so, shows how far it is against what was chosen, and Stop sends cancel_job without closing", async () => {
    const answer = deferred<DeleteOutcome>();
    backend.on("delete_safe", () => answer.promise);
    const { user, dialog, onClose } = await openWith([1, 2]);
    await user.click(within(dialog).getByRole("button", { name: "Delete permanently" }));
    expect(backend.calls("delete_safe")[0].ids).toEqual([1, 2]);
    // The heading no longer asks beside a disabled button: it says what is happening.
    expect(within(dialog).getByRole("heading").textContent).toBe("Deleting 2 folders…");
    const bar = within(dialog).getByRole("progressbar", { name: "Deleting" });
    expect(bar.getAttribute("aria-valuenow")).toBe("0");
    expect(within(dialog).getByText("Starting…")).toBeTruthy();
    expect(within(dialog).queryByRole("button", { name: "Cancel" })).toBeNull();
    // Stop takes the place of Cancel, and the focus of the button that started the delete.
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Stop" }));

    // Two of the chosen folders' three files (3.0 KB) are gone.
    backend.deliver(backend.calls("delete_safe")[0].onProgress, 0, { filesDeleted: 2, bytesFreed: 2_000, current: "/r/n1/x" });
    expect(within(dialog).getByText("2 of 3 files · 2.0 KB of 3.0 KB")).toBeTruthy();
    expect(Math.round(Number(bar.getAttribute("aria-valuenow")))).toBe(67);
    expect(bar.getAttribute("aria-valuetext")).toBe("2 of 3 files · 2.0 KB of 3.0 KB");
    // Files made since the scan take it past what was chosen: full, and the counts alone.
    backend.deliver(backend.calls("delete_safe")[0].onProgress, 1, { filesDeleted: 200, bytesFreed: 819_200, current: "/r/n1/x" });
    expect(within(dialog).getByText("200 files · 819 KB")).toBeTruthy();
    expect(bar.getAttribute("aria-valuenow")).toBe("100");

    await user.click(within(dialog).getByRole("button", { name: "Stop" }));
    expect(backend.calls("cancel_job")).toHaveLength(1);
    expect(onClose).not.toHaveBeenCalled();

    await act(async () => answer.resolve(outcome(0, { cancelled: true, bytesFreed: 819_200 })));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(toasts.success).toHaveBeenCalledWith("Freed 819 KB");
    expect(useScanStore.getState().ticked.size).toBe(0);
    expect(useScanStore.getState().lastReport?.cancelled).toBe(true);
  });

  it.each([
    [1, false, null, "Permanently delete 1 folder?"],
    [5, true, null, "Deleting 5 folders…"],
    [5, true, { cancelled: false }, "Finished deleting 5 folders"],
    [5, true, { cancelled: true }, "Stopped deleting 5 folders"],
  ])("heads %i folders (busy %s, answered %o) with %s", (count, busy, answer, heading) => {
    expect(deleteHeading(count, busy, answer)).toBe(heading);
  });

  it("gives no measure for folders that hold no files", () => {
    expect(deleteProgressText(null, 0, 0)).toEqual({ percent: null, text: "Starting…" });
    expect(deleteProgressText({ filesDeleted: 0, bytesFreed: 0, current: "" }, 0, 0)).toEqual({ percent: null, text: "0 files · 0 B" });
  });

  it.each([
    [false, "Finished deleting 2 folders", "The delete has finished. Nothing was left in place."],
    [true, "Stopped deleting 2 folders", "The delete was stopped. What it had not deleted yet is kept, and listed next."],
  ])("keeps listing the folders it deletes until it has closed, after the ticks are cleared (stopped: %s)", async (cancelled, heading, said) => {
    backend.on("delete_safe", () => outcome(0, { cancelled }));
    const { user, dialog, onClose } = await openWith([1, 2]);
    const refetch = deferred<unknown>();
    backend.on("get_children", () => refetch.promise);
    expect(dialog.textContent).toContain("will be deleted permanently");
    await user.click(within(dialog).getByRole("button", { name: "Delete permanently" }));
    await waitFor(() => expect(useScanStore.getState().ticked.size).toBe(0));
    expect(onClose).not.toHaveBeenCalled();
    expect(within(dialog).getByRole("heading").textContent).toBe(heading);
    expect(within(dialog).getAllByRole("listitem")).toHaveLength(2);
    // Answered, the figure is what the delete freed, no longer what it was to free, and the
    // dialog says how the delete ended, no longer what it will do.
    expect(dialog.textContent).toContain("Space freed8.2 KB");
    expect(dialog.textContent).not.toContain("Starting…");
    expect(dialog.textContent).not.toMatch(/will be deleted/);
    expect(dialog.textContent).toContain(said);
    await act(async () => refetch.resolve({ total: 0, items: [] }));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });

  it.each([
    [1, "Freed 8.2 KB; 1 item skipped"],
    [3, "Freed 8.2 KB; 3 items skipped"],
  ])("warns of %i skipped items", async (failures, text) => {
    backend.on("delete_safe", () => outcome(failures));
    const { user, dialog } = await openWith([1]);
    await user.click(within(dialog).getByRole("button", { name: "Delete permanently" }));
    await waitFor(() => expect(toasts.warning).toHaveBeenCalledWith(text));
    expect(useScanStore.getState().lastReport?.failures).toHaveLength(failures);
  });

  const GONE = { path: "/r/n2", reason: "notFound" as const, message: "No such file or directory (os error 2)", kept: null };
  const KEPT = (path: string) => ({ path, reason: "notEmpty" as const, message: "Some items inside were left in place, so the folder was kept.", kept: null });
  const UNLISTED = (path: string) => ({ path, reason: "guarded" as const, message: "Not listed.", kept: "notListed" as const });
  const STOPPED = (path: string, kept: "notReached" | "partlyDeleted") => ({ path, reason: "cancelled" as const, message: "Stopped.", kept });
  it.each([
    ["success", [GONE, GONE], "Freed 8.2 KB; 2 items were already gone"],
    ["warning", [...report(1).failures, GONE], "Freed 8.2 KB; 1 item skipped"],
    // One file stayed, and the two folders holding it were kept because of it.
    ["warning", [...report(1).failures, KEPT("/r/n1/sub"), KEPT("/r/n1")], "Freed 8.2 KB; 1 item skipped, 2 folders kept"],
    // After a stopped scan: what it did not list was kept on purpose, with the folder holding it.
    ["warning", [UNLISTED("/r/n1/a"), UNLISTED("/r/n1/b"), KEPT("/r/n1")], "Freed 8.2 KB; 3 folders kept"],
    // After Stop: the chosen folders it did not reach, and the one it was in.
    ["warning", [STOPPED("/r/n1", "partlyDeleted"), STOPPED("/r/n2", "notReached"), STOPPED("/r/n3", "notReached")], "Freed 8.2 KB; 2 folders not reached, 1 folder partly deleted"],
  ] as const)("counts neither a folder already gone nor one kept for what it holds among the skipped ones (%s)", async (kind, failures, text) => {
    backend.on("delete_safe", () => outcome(0, { failures }));
    const { user, dialog } = await openWith([1]);
    await user.click(within(dialog).getByRole("button", { name: "Delete permanently" }));
    await waitFor(() => expect(toasts[kind]).toHaveBeenCalledWith(text));
  });

  it("stays open with its list and the ticks after a rejection", async () => {
    backend.on("delete_safe", () => {
      throw "No scan loaded. Run a scan first.";
    });
    const { user, dialog, onClose } = await openWith([1]);
    await user.click(within(dialog).getByRole("button", { name: "Delete permanently" }));
    await waitFor(() => expect(toasts.danger).toHaveBeenCalledWith("Nothing was deleted: no scan is loaded. Run a scan first."));
    expect(onClose).not.toHaveBeenCalled();
    expect([...useScanStore.getState().ticked]).toEqual([1]);
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toBeTruthy();
  });

  it("closes on Escape as on Cancel, but neither while the delete runs", async () => {
    const { user, dialog, onClose } = await openWith([1]);
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(1);
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(onClose).toHaveBeenCalledTimes(2);

    const answer = deferred<DeleteOutcome>();
    backend.on("delete_safe", () => answer.promise);
    await user.click(within(dialog).getByRole("button", { name: "Delete permanently" }));
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(2);
    await act(async () => answer.resolve(outcome()));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(3));
  });
});
