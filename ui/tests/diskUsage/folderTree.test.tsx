import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { NodeView } from "../../src/bridge/types";
import { useScanStore } from "../../src/stores/scanStore";
import { ScanFailuresDialog } from "../../src/views/diskUsage/DiskUsageView";
import { FolderTree } from "../../src/views/diskUsage/tree/FolderTree";
import { fileManagerName } from "../../src/views/diskUsage/tree/FolderRow";
import { revealInTree } from "../../src/views/diskUsage/tree/useRevealInTree";
import { removeBridge } from "../support";
import { childrenFrom, fakeBackend, fakeTreeHeight, node, report, resetStores, summaryOf } from "./fixtures";

// Root 0 holds a Safe folder with sub-folders, a Warning folder and a Safe leaf.
const TREE: Record<number, NodeView[]> = {
  0: [
    node(1, { childCount: 2, byRating: { safe: 1000, warning: 0, critical: 0 } }),
    node(2, { rating: "warning", childCount: 1, byRating: { safe: 600, warning: 1400, critical: 0 } }),
    node(3),
  ],
  1: [node(11), node(12)],
  2: [node(21)],
};

let height: ReturnType<typeof fakeTreeHeight>;
let backend: ReturnType<typeof fakeBackend>;

async function showTree(tree: Record<number, NodeView[]> = TREE) {
  backend.on("start_scan", () => summaryOf());
  backend.on("get_children", childrenFrom(tree));
  await useScanStore.getState().startScan("/r");
  render(<FolderTree />);
  return screen.getByRole("tree", { name: "Folders" });
}

const rowNames = () => screen.queryAllByRole("treeitem").map((row) => row.querySelector("[title^='/r']")?.textContent);
const focusedName = () =>
  screen
    .queryAllByRole("treeitem")
    .find((row) => row.getAttribute("aria-selected") === "true")
    ?.querySelector("[title^='/r']")?.textContent ?? null;

beforeEach(() => {
  resetStores();
  height = fakeTreeHeight();
  backend = fakeBackend();
});
afterEach(() => {
  height.restore();
  removeBridge();
});

describe("rows", () => {
  it("draws a row per folder with its rating, share, size and files, and checkboxes only on Safe rows", async () => {
    await showTree();
    expect(rowNames()).toEqual(["n1", "n2", "n3"]);
    const [first, second] = screen.getAllByRole("treeitem");
    expect(first.getAttribute("aria-level")).toBe("1");
    expect(first.getAttribute("aria-expanded")).toBe("false");
    expect(screen.getAllByRole("treeitem")[2].hasAttribute("aria-expanded")).toBe(false);
    expect(screen.getAllByRole("checkbox")).toHaveLength(2);
    expect(within(first).getByRole("checkbox", { name: "Select n1" })).toBeTruthy();
    expect(within(second).queryByRole("checkbox")).toBeNull();
    expect(within(second).getByRole("img", { name: "Inside: Safe: 600 B · Warning: 1.4 KB" })).toBeTruthy();
    expect(within(second).getByText("600 B safe inside")).toBeTruthy();
    // 2000 of the root's 100,000 bytes is 2 % of the width.
    const share = within(second).getByRole("img", { name: /^Inside/ }).firstElementChild as HTMLElement;
    expect(share.style.width).toBe("2%");
  });

  it("marks a folder it could not read or did not enter, and the Safe space inside, each named and with a tooltip", async () => {
    await showTree({
      0: [
        node(1, { rating: "warning", issue: "permissionDenied", totalBytes: 0 }),
        node(2, { rating: "warning", issue: "otherVolume" }),
        node(3, { rating: "critical", byRating: { safe: 600, warning: 0, critical: 2400 } }),
      ],
    });
    const [unread, mounted, critical] = screen.getAllByRole("treeitem");
    const notRead = within(unread).getByRole("img", { name: "Not readable" });
    expect(notRead.title).toBe("This folder could not be read (no permission): what is inside it is not counted.");
    expect(within(mounted).getByRole("img", { name: "Other volume" }).title).toMatch(/did not enter it/);
    const inside = within(critical).getByRole("button", { name: "600 B safe inside" });
    expect(inside.title).toBe("600 B inside is Safe to remove. Click to open.");
    // Beside the name, on its line and never giving way to it: the name is what gets cut.
    for (const [row, mark] of [[unread, notRead], [critical, inside]]) {
      expect(mark.className).toMatch(/\bshrink-0\b/);
      expect(mark.parentElement).toBe(within(row).getByTitle(/^\/r\//).parentElement);
    }
  });

  it("draws a folder of 0 bytes one percent wide without segments", async () => {
    await showTree({ 0: [node(1, { totalBytes: 0 })] });
    const bar = within(screen.getByRole("treeitem")).getByRole("img", { name: /^Inside:/ });
    expect((bar.firstElementChild as HTMLElement).style.width).toBe("1%");
    expect(bar.firstElementChild?.children).toHaveLength(0);
  });

  it("shows a loading row until the root's sub-folders arrive, and a note when there are none", async () => {
    useScanStore.setState({ phase: "ready", summary: summaryOf() });
    render(<FolderTree />);
    expect(screen.getByText("Loading…")).toBeTruthy();
    act(() => useScanStore.setState({ children: new Map([[0, []]]) }));
    expect(screen.getByText("This folder has no sub-folders.")).toBeTruthy();
  });

  it("expands with the chevron and the safe-inside pill, which never collapses", async () => {
    const user = userEvent.setup();
    await showTree();
    await user.click(within(screen.getAllByRole("treeitem")[1]).getByText("600 B safe inside"));
    await waitFor(() => expect(rowNames()).toEqual(["n1", "n2", "n21", "n3"]));
    await user.click(within(screen.getAllByRole("treeitem")[1]).getByText("600 B safe inside"));
    expect(useScanStore.getState().expanded.has(2)).toBe(true);
    await user.click(within(screen.getAllByRole("treeitem")[1]).getByRole("button", { name: "Collapse" }));
    expect(rowNames()).toEqual(["n1", "n2", "n3"]);
    expect(useScanStore.getState().focused).toBeNull();
  });

  it("offers the next page of a long list on a more row", async () => {
    const user = userEvent.setup();
    await showTree({ 0: Array.from({ length: 12 }, (_, i) => node(100 + i)) });
    // A short page keeps the more row on screen without scrolling past 500 rows.
    act(() => useScanStore.setState({ shown: new Map([[0, 5]]) }));
    expect(screen.getAllByRole("treeitem")).toHaveLength(5);
    await user.click(screen.getByRole("button", { name: "Show 7 more…" }));
    expect(useScanStore.getState().shown.get(0)).toBe(505);
    expect(screen.getAllByRole("treeitem")).toHaveLength(12);
    expect(screen.queryByRole("button", { name: /^Show .* more…$/ })).toBeNull();
  });
});

describe("keys", () => {
  const press = (tree: HTMLElement, key: string) => fireEvent.keyDown(tree, { key });

  it.each(["ArrowDown", "ArrowUp", "ArrowRight"])("%s with nothing focused focuses the first row", async (key) => {
    const tree = await showTree();
    press(tree, key);
    expect(focusedName()).toBe("n1");
    expect(useScanStore.getState().expanded.size).toBe(0);
  });

  it("ArrowLeft, Enter and Space do nothing with nothing focused, yet no key scrolls by default", async () => {
    const tree = await showTree();
    // fireEvent answers false when the handler prevented the default action.
    for (const key of ["ArrowLeft", "Enter", " "]) expect(fireEvent.keyDown(tree, { key })).toBe(false);
    expect(useScanStore.getState().focused).toBeNull();
    expect(useScanStore.getState().ticked.size).toBe(0);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(fireEvent.keyDown(tree, { key: "a" })).toBe(true);
  });

  it("moves within the rows, clamped at both ends", async () => {
    const tree = await showTree();
    press(tree, "ArrowDown");
    press(tree, "ArrowUp");
    expect(focusedName()).toBe("n1");
    for (let i = 0; i < 5; i++) press(tree, "ArrowDown");
    expect(focusedName()).toBe("n3");
  });

  it("Home, End, Page Down and Page Up move the focused row, and the arrows go on from there", async () => {
    // 50 leaves in an area of 720 px: a page is 20 rows.
    const tree = await showTree({ 0: Array.from({ length: 50 }, (_, i) => node(i + 1)) });
    const focusedId = () => useScanStore.getState().focused;
    const steps: [string, number][] = [
      ["PageDown", 1],
      ["End", 50],
      ["ArrowUp", 49],
      ["Home", 1],
      ["PageDown", 21],
      ["ArrowDown", 22],
      ["PageUp", 2],
      ["PageUp", 1],
      ["PageDown", 21],
      ["PageDown", 41],
      ["PageDown", 50],
    ];
    for (const [key, id] of steps) {
      expect(fireEvent.keyDown(tree, { key }), key).toBe(false);
      expect(focusedId(), `${key} focuses n${id}`).toBe(id);
    }
    // The focused row is brought into view, not the view moved without it.
    expect(height.scrollTo).toHaveBeenCalled();
  });

  it("names the focused row to screen readers while it is drawn", async () => {
    const tree = await showTree();
    expect(tree.hasAttribute("aria-activedescendant")).toBe(false);
    press(tree, "ArrowDown");
    press(tree, "ArrowRight");
    await waitFor(() => expect(rowNames()).toHaveLength(5));
    press(tree, "ArrowRight");
    const active = document.getElementById(tree.getAttribute("aria-activedescendant") ?? "");
    expect(active?.getAttribute("role")).toBe("treeitem");
    expect(active?.getAttribute("aria-selected")).toBe("true");
    expect(active?.textContent).toContain("n11");
    // Collapsing the parent hides the focused row: the tree then names none.
    await act(() => useScanStore.getState().toggleExpand(1));
    expect(tree.hasAttribute("aria-activedescendant")).toBe(false);
  });

  it("ArrowRight expands a collapsed folder, then moves down; ArrowLeft collapses only", async () => {
    const tree = await showTree();
    press(tree, "ArrowDown");
    press(tree, "ArrowRight");
    await waitFor(() => expect(rowNames()).toEqual(["n1", "n11", "n12", "n2", "n3"]));
    press(tree, "ArrowRight");
    expect(focusedName()).toBe("n11");
    press(tree, "ArrowLeft");
    expect(focusedName()).toBe("n11");
    expect(rowNames()).toHaveLength(5);
    press(tree, "ArrowUp");
    press(tree, "ArrowLeft");
    expect(rowNames()).toEqual(["n1", "n2", "n3"]);
    press(tree, "ArrowLeft");
    expect(focusedName()).toBe("n1");
  });

  it("Space ticks a Safe row only; Enter opens the files of the focused folder", async () => {
    backend.on("list_files", () => []);
    const tree = await showTree();
    press(tree, "ArrowDown");
    press(tree, " ");
    press(tree, "ArrowDown");
    press(tree, " ");
    expect([...useScanStore.getState().ticked]).toEqual([1]);
    expect(screen.getByText("1 selected ·")).toBeTruthy();

    press(tree, "Enter");
    expect(await screen.findByRole("dialog")).toBeTruthy();
    expect(backend.calls("list_files")).toEqual([{ id: 2 }]);
  });

  it("leaves keys typed into a row's own controls to them", async () => {
    await showTree();
    act(() => useScanStore.getState().focus(1));
    const menu = screen.getByRole("button", { name: "Actions for n1" });
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    expect(useScanStore.getState().focused).toBe(1);
  });
});

describe("the row the user was on", () => {
  const press = (tree: HTMLElement, key: string) => fireEvent.keyDown(tree, { key });

  it("is the folder whose files were opened from its menu, so the keys go on from it", async () => {
    backend.on("list_files", () => []);
    const tree = await showTree();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Actions for n2" }));
    await user.click(await screen.findByRole("menuitem", { name: "Show files in this folder…" }));
    const dialog = await screen.findByRole("dialog");
    expect(useScanStore.getState().focused).toBe(2);
    await user.click(within(dialog).getByRole("button", { name: "Done" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    press(tree, "ArrowDown");
    expect(focusedName()).toBe("n3");
  });

  it.each([
    ["the row that took its place", 2, [node(1), node(3)], "n3"],
    ["the last row, when it was at the end", 3, [node(1), node(2)], "n2"],
  ])("goes, when a delete took the focused folder, to %s", async (_, gone, left, expected) => {
    const tree = await showTree({ 0: [node(1), node(2), node(3)] });
    for (let i = 0; i < gone; i++) press(tree, "ArrowDown");
    backend.on("get_children", childrenFrom({ 0: left }));
    await act(() => useScanStore.getState().applyChange(summaryOf()));
    await waitFor(() => expect(focusedName()).toBe(expected));
    // From the last row, not from none (which would go to the first).
    press(tree, "ArrowDown");
    expect(focusedName()).toBe(expected);
  });
});

describe("the row acted on", () => {
  // Sixty rows, 20 of them in view: row 25 is drawn (overscan) but not in view.
  const MANY = { 0: Array.from({ length: 60 }, (_, i) => node(100 + i)) };

  it.each([
    ["Mark as Critical", "set_mark"],
    ["Show in File Manager", "reveal"],
  ])("is the focused row, in view, once the line of a failed %s is dismissed with the keyboard", async (item, command) => {
    const tree = await showTree(MANY);
    backend.on(command, () => {
      throw "database error: disk I/O error";
    });
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Actions for n125" }));
    await user.click(await screen.findByRole("menuitem", { name: item }));
    const dismiss = within(await screen.findByRole("alert")).getByRole("button", { name: "Dismiss" });
    height.scrollTo.mockClear();
    dismiss.focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(document.activeElement).toBe(tree));
    // Row 25 ends at 936 px: the 720 px area scrolls just far enough to show it whole.
    expect(height.scrollTo).toHaveBeenCalledWith(expect.objectContaining({ top: 216 }));
    expect(useScanStore.getState().focused).toBe(125);
    fireEvent.keyDown(tree, { key: "ArrowDown" });
    expect(useScanStore.getState().focused).toBe(126);
  });

  it("is the folder a stopped scan's delete kept, brought into view as its report closes", async () => {
    const kept = (path: string) => ({ path, reason: "notEmpty" as const, message: "Kept." });
    // A tree of 5 rows in view, with 12 more drawn below them, and 24 rows.
    height.restore();
    height = fakeTreeHeight(180);
    const before = Array.from({ length: 24 }, (_, i) => node(100 + i));
    backend.on("start_scan", () => summaryOf({ cancelled: true }));
    backend.on("get_children", childrenFrom({ 0: before }));
    await useScanStore.getState().startScan("/r");
    render(
      <>
        <FolderTree />
        <ScanFailuresDialog />
      </>,
    );
    const tree = screen.getByRole("tree", { name: "Folders" });
    await screen.findAllByRole("treeitem");
    tree.focus();
    fireEvent.keyDown(tree, { key: "ArrowDown" });
    fireEvent.keyDown(tree, { key: " " });
    // Emptied around what the stopped scan never listed, the folder is kept and sorts last.
    backend.on("delete_safe", () => ({
      report: report(0, { failures: [kept("/r/n100/unlisted"), kept("/r/n100")] }),
      summary: summaryOf({ cancelled: true }),
    }));
    backend.on("get_children", childrenFrom({ 0: [...before.slice(1), node(100, { totalBytes: 0 })] }));
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Delete selected" }));
    await user.click(await screen.findByRole("button", { name: "Delete permanently" }));
    const ok = await screen.findByRole("button", { name: "OK" });
    height.scrollTo.mockClear();
    await user.click(ok);
    await waitFor(() => expect(document.activeElement).toBe(tree));
    expect(useScanStore.getState().focused).toBe(100);
    // Row 23 ends at 864 px: shown at the foot of the 180 px area.
    expect(height.scrollTo).toHaveBeenCalledWith(expect.objectContaining({ top: 684 }));
  }, 60_000);
});

describe("selection", () => {
  it("counts a ticked folder inside another ticked one once, and Clear empties the selection", async () => {
    const user = userEvent.setup();
    const tree = await showTree();
    fireEvent.keyDown(tree, { key: "ArrowDown" });
    fireEvent.keyDown(tree, { key: "ArrowRight" });
    await waitFor(() => expect(rowNames()).toHaveLength(5));
    await user.click(screen.getByRole("checkbox", { name: "Select n1" }));
    await user.click(screen.getByRole("checkbox", { name: "Select n12" }));
    expect(screen.getByText("1 selected ·").textContent).toBe("1 selected · 1.0 KB");
    await user.click(screen.getByRole("checkbox", { name: "Select n3" }));
    expect(screen.getByText("2 selected ·").textContent).toBe("2 selected · 4.0 KB");
    await user.click(screen.getByRole("button", { name: "Clear" }));
    expect(screen.getByText(/^Tick Safe folders to delete them together/)).toBeTruthy();
  });
});

describe("row menu", () => {
  async function openMenu(name: string) {
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: `Actions for ${name}` }));
    return { user, menu: await screen.findByRole("menu") };
  }

  it("offers Clear my mark only on a folder marked itself, and marks through set_mark", async () => {
    await showTree({ 0: [node(1, { mark: "safe" }), node(2, { ratingSource: { kind: "inheritedMark" } })] });
    backend.on("set_mark", () => summaryOf());

    let { user, menu } = await openMenu("n2");
    expect(within(menu).queryByRole("menuitem", { name: "Clear my mark" })).toBeNull();
    await user.keyboard("{Escape}");
    expect(within(screen.getAllByRole("treeitem")[0]).getByText("marked")).toBeTruthy();
    expect(within(screen.getAllByRole("treeitem")[1]).queryByText("marked")).toBeNull();

    ({ user, menu } = await openMenu("n1"));
    expect(within(menu).getAllByRole("menuitem").map((i) => i.textContent)).toEqual([
      "Show files in this folder…",
      "Show in File Manager",
      "Mark as Safe",
      "Mark as Warning",
      "Mark as Critical",
      "Clear my mark",
    ]);
    await user.click(within(menu).getByRole("menuitem", { name: "Mark as Warning" }));
    await waitFor(() => expect(backend.calls("set_mark")).toEqual([{ id: 1, rating: "warning" }]));
    ({ user, menu } = await openMenu("n1"));
    await user.click(within(menu).getByRole("menuitem", { name: "Clear my mark" }));
    await waitFor(() => expect(backend.calls("set_mark")[1]).toEqual({ id: 1, rating: null }));
  });

  it("names the file manager of the platform", () => {
    expect(fileManagerName("Mozilla/5.0 (Windows NT 10.0; Win64; x64)")).toBe("Explorer");
    expect(fileManagerName("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)")).toBe("Finder");
    expect(fileManagerName("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15")).toBe("File Manager");
  });

  it("reveals the folder with no file", async () => {
    await showTree();
    const { user, menu } = await openMenu("n3");
    await user.click(within(menu).getByRole("menuitem", { name: "Show in File Manager" }));
    await waitFor(() => expect(backend.calls("reveal")).toEqual([{ id: 3, file: null }]));
  });

  it.each([
    [
      "Mark as Critical",
      "set_mark",
      "database error: attempt to write a readonly database",
      "“n3” was not marked Critical: Halvex's history file is read-only.Make Halvex's history file writable for your account, then try again.System message: database error: attempt to write a readonly database",
    ],
    [
      "Show in File Manager",
      "reveal",
      "no file manager answered over D-Bus, and xdg-open was not found",
      "The folder could not be shown in a file manager: no file manager answered, and no other program could open it.Open the folder another way, at the path below./r/n3System message: no file manager answered over D-Bus, and xdg-open was not found",
    ],
  ])("says at once above the rows, in words, that %s failed, until dismissed", async (item, command, raw, said) => {
    const tree = await showTree();
    backend.on(command, () => {
      throw raw;
    });
    const { user, menu } = await openMenu("n3");
    await user.click(within(menu).getByRole("menuitem", { name: item }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(`${said}Dismiss`);
    expect(rowNames()).toEqual(["n1", "n2", "n3"]);

    await user.click(within(alert).getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(tree));
  });

  it("drops the tick of a folder that a mark turns Warning", async () => {
    await showTree();
    act(() => useScanStore.getState().toggleTick(node(3)));
    backend.on("get_children", childrenFrom({ ...TREE, 0: [TREE[0][0], TREE[0][1], node(3, { rating: "warning" })] }));
    backend.on("set_mark", () => summaryOf());
    const { user, menu } = await openMenu("n3");
    await user.click(within(menu).getByRole("menuitem", { name: "Mark as Warning" }));
    await waitFor(() => expect(useScanStore.getState().ticked.size).toBe(0));
    expect(within(screen.getAllByRole("treeitem")[2]).queryByRole("checkbox")).toBeNull();
  });
});

describe("sort control", () => {
  it("sorts by name ascending, then flips the direction", async () => {
    const user = userEvent.setup();
    await showTree();
    expect(screen.getByRole("radio", { name: "Size" }).getAttribute("aria-checked")).toBe("true");
    await user.click(screen.getByRole("radio", { name: "Name" }));
    await waitFor(() => expect(backend.calls("get_children").at(-1)).toMatchObject({ id: 0, sort: "name", dir: "asc" }));
    await user.click(screen.getByRole("button", { name: "Ascending" }));
    await waitFor(() => expect(backend.calls("get_children").at(-1)).toMatchObject({ sort: "name", dir: "desc" }));
    expect(screen.getByRole("button", { name: "Descending" }).textContent).toBe("↓");
  });
});

describe("reveal in tree", () => {
  it("expands only the folders between root and target, focuses its row and then the tree", async () => {
    const tree = await showTree();
    backend.on("get_ancestors", () => [0, 1, 12]);
    await act(() => revealInTree(12));
    expect([...useScanStore.getState().expanded]).toEqual([1]);
    expect(focusedName()).toBe("n12");
    expect(document.activeElement).toBe(tree);
  });

  it("keeps a folder that is already open open", async () => {
    await showTree();
    await act(() => useScanStore.getState().toggleExpand(1));
    backend.on("get_ancestors", () => [0, 1, 11]);
    await act(() => revealInTree(11));
    expect([...useScanStore.getState().expanded]).toEqual([1]);
  });

  it("does nothing when the ancestors cannot be read", async () => {
    await showTree();
    backend.on("get_ancestors", () => {
      throw "That folder is no longer in the scan.";
    });
    await act(() => revealInTree(12));
    expect(useScanStore.getState().focused).toBeNull();
    expect(useScanStore.getState().expanded.size).toBe(0);
  });

  it("scrolls a revealed row to the centre", async () => {
    await showTree({ 0: Array.from({ length: 600 }, (_, i) => node(100 + i)) });
    backend.on("get_ancestors", () => [0, 500]);
    await act(() => revealInTree(500));
    // Row 400 starts at 14,400 px; centred in a 720 px area the view starts 342 px above it.
    await waitFor(() => expect(height.scrollTo).toHaveBeenCalledWith(expect.objectContaining({ top: 14_058 })));
  });

  it("focuses a folder beyond its parent's shown rows and the tree, without scrolling", async () => {
    const many = Array.from({ length: 600 }, (_, i) => node(100 + i));
    const tree = await showTree({ 0: many });
    height.scrollTo.mockClear();
    backend.on("get_ancestors", () => [0, 650]);
    await act(() => revealInTree(650));
    expect(useScanStore.getState().focused).toBe(650);
    expect(document.activeElement).toBe(tree);
    expect(height.scrollTo).not.toHaveBeenCalled();
  });
});
