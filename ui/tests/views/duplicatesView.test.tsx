import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { AppInfo, DupeDeleteOutcome, DupeFile, DupeGroup, DupeResult, Rating } from "../../src/bridge/types";
import { setSizePlatform } from "../../src/lib/format";
import { useViewStore } from "../../src/stores/viewStore";
import { copyPathParts, type NameParts } from "../../src/views/duplicates/CopyPath";
import { DuplicatesView } from "../../src/views/duplicates/DuplicatesView";
import { keepOnePerGroup, selectedBytes, ticksOf, toggleCopy, toggleTick } from "../../src/views/duplicates/selection";
import { deferred, removeBridge } from "../support";
import { fakeBackend, spyToasts } from "./fakeBackend";

const INFO: AppInfo = { version: "0.1.0", platform: "linux", homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile: "/home/me/.config/com.halvex.app/halvex.db" };

const file = (path: string, modified: number | null, rating: Rating = "warning"): DupeFile => ({ path, modified, rating });
const group = (id: number, bytes: number, files: DupeFile[]): DupeGroup => ({ id, bytes, hash: "ab".repeat(32), files });
const result = (groups: DupeGroup[], resultId = 1): DupeResult => ({
  root: "/home/me",
  groups,
  wastedBytes: groups.reduce((sum, g) => sum + (g.files.length - 1) * g.bytes, 0),
  filesScanned: 100,
  cancelled: false,
  resultId,
  unreadableDirs: 0,
  unreadableFiles: 0,
});

const PAIR = group(0, 2_000_000, [file("/home/me/a/movie.mkv", 100), file("/home/me/b/movie.mkv", 200)]);
const TRIO = group(1, 5_000, [
  file("/home/me/keys/id.pem", 50, "critical"),
  file("/home/me/mail/id.pem", 60, "critical"),
  file("/home/me/tmp/id.pem", 70),
]);
const SAMPLE = result([PAIR, TRIO]);

/**
 * jsdom lays nothing out: the list gets a visible height and every drawn card a measured height,
 * so the list draws what a window of that size would.
 */
function fakeListLayout(visible = 300, card = 96) {
  const proto = HTMLElement.prototype;
  const names = ["clientHeight", "offsetHeight"] as const;
  const originals = names.map((name) => [name, Object.getOwnPropertyDescriptor(proto, name)] as const);
  Object.defineProperty(proto, "clientHeight", {
    configurable: true,
    get(this: HTMLElement) {
      return this.classList.contains("scroll-thin") ? visible : 0;
    },
  });
  Object.defineProperty(proto, "offsetHeight", {
    configurable: true,
    get(this: HTMLElement) {
      return this.hasAttribute("data-index") ? card : 0;
    },
  });
  return {
    scrollTo(top: number) {
      const list = document.querySelector<HTMLElement>(".scroll-thin")!;
      list.scrollTop = top;
      act(() => list.dispatchEvent(new Event("scroll")));
    },
    restore() {
      for (const [name, original] of originals) if (original) Object.defineProperty(proto, name, original);
    },
  };
}

let layout: ReturnType<typeof fakeListLayout>;
beforeEach(() => {
  setSizePlatform("linux");
  useViewStore.setState({ info: INFO });
  layout = fakeListLayout();
});
afterEach(() => {
  layout.restore();
  removeBridge();
});

const checkbox = (path: string) => screen.getByRole("checkbox", { name: `Delete ${path}` }) as HTMLInputElement;

describe("choosing copies", () => {
  it("lets a group lose every copy but one, never by hand past that", () => {
    const first = toggleCopy(new Set(), PAIR, 0);
    expect(first && [...first]).toEqual(["0:0"]);
    expect(toggleCopy(first!, PAIR, 1)).toBeNull();
    expect([...toggleCopy(first!, PAIR, 0)!]).toEqual([]);
    // Keys of group 1 do not count against group 12.
    const twelve = group(12, 1, [file("/x", 1), file("/y", 2)]);
    expect(toggleCopy(new Set(["1:0", "1:1"]), twelve, 0)).not.toBeNull();
  });

  it("keeps the ticks by group in step with the keys, replacing only the ticked group's entry", () => {
    let ticks = ticksOf(new Set(["1:2"]));
    const trio = ticks.byGroup.get(1);
    ticks = toggleTick(ticks, PAIR, 1)!;
    expect([...ticks.selected]).toEqual(["1:2", "0:1"]);
    expect([...ticks.byGroup.get(0)!]).toEqual([1]);
    expect(ticks.byGroup.get(1)).toBe(trio);
    expect(toggleTick(ticks, PAIR, 0)).toBeNull();
    ticks = toggleTick(ticks, PAIR, 1)!;
    expect([...ticks.selected]).toEqual(["1:2"]);
    expect(ticks.byGroup.has(0)).toBe(false);
  });

  it.each([
    ["no dates: oldest keeps the first", [null, null, null], "oldest", ["0:1", "0:2"]],
    ["no dates: newest keeps the last", [null, null, null], "newest", ["0:0", "0:1"]],
    ["equal newest dates: the later one is kept", [5, 9, 9], "newest", ["0:0", "0:1"]],
    ["equal oldest dates: the earlier one is kept", [7, 7, 9], "oldest", ["0:1", "0:2"]],
    ["time 0 counts as undated", [0, null, 3], "oldest", ["0:1", "0:2"]],
    ["dates decide over list order", [9, 3, 6], "oldest", ["0:0", "0:2"]],
  ] as const)("%s", (_name, dates, keep, expected) => {
    const g = group(0, 10, dates.map((d, i) => file(`/f${i}`, d)));
    expect([...keepOnePerGroup(result([g]), keep)]).toEqual(expected);
  });

  it("never ticks a Critical copy, and never the kept one whatever its rating", () => {
    const g = group(3, 10, [file("/old", 1, "critical"), file("/mid", 2, "critical"), file("/new", 3)]);
    expect([...keepOnePerGroup(result([g]), "oldest")]).toEqual(["3:2"]);
    expect([...keepOnePerGroup(result([g]), "newest")]).toEqual([]);
  });

  it("sizes the ticked copies by their group, ignoring keys of groups no longer there", () => {
    expect(selectedBytes(new Set(["0:0", "1:2", "7:0"]), SAMPLE)).toBe(2_005_000);
  });
});

describe("DuplicatesView search", () => {
  it("searches the home folder with the chosen minimum, showing each stage until the answer", async () => {
    const user = userEvent.setup();
    const answer = deferred<DupeResult>();
    const backend = fakeBackend({ find_dupes: () => answer.promise });
    render(<DuplicatesView />);
    expect(screen.getByText("Find identical files (same content) inside a folder.")).toBeTruthy();

    await user.selectOptions(screen.getByRole("combobox", { name: "Min size" }), "0.1 MB");
    await user.click(screen.getByRole("button", { name: "Scan home folder" }));
    const [args] = backend.calls("find_dupes");
    expect(args).toMatchObject({ root: "/home/me", minBytes: 100000 });
    expect(Object.keys(args)).toEqual(["root", "minBytes", "onProgress"]);
    expect(screen.getByText("Starting…")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Scan home folder" }).hasAttribute("disabled")).toBe(true);
    expect((screen.getByRole("combobox", { name: "Min size" }) as HTMLSelectElement).disabled).toBe(true);

    const channel = Number(String(args.onProgress).replace("__CHANNEL__:", ""));
    const deliver = (index: number, message: object) => act(() => backend.bridge.runCallback(channel, { index, message }));
    deliver(0, { stage: "listing", done: 1234, total: 0 });
    expect(screen.getByText("Listing files")).toBeTruthy();
    expect(screen.getByText("1,234")).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "Finding duplicates" }).hasAttribute("aria-valuenow")).toBe(false);
    deliver(1, { stage: "quickHash", done: 500, total: 2000 });
    expect(screen.getByText("Comparing file starts and ends")).toBeTruthy();
    expect(screen.getByText("500 / 2,000")).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "Finding duplicates" }).getAttribute("aria-valuenow")).toBe("25");

    await user.click(screen.getByRole("button", { name: "Stop" }));
    expect(backend.calls("cancel_job")).toEqual([{}]);

    await act(async () => answer.resolve(SAMPLE));
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(screen.getByTitle("/home/me").textContent).toBe("/home/me");
    expect(screen.getByText(/groups? ·/).textContent).toBe("2 groups · 2.0 MB in extra copies");
    // A card per group: the first copy's name, then copies × size.
    // (Each copy's row shows its own name too, inside the path that carries the whole as tooltip.)
    expect(screen.getAllByText("movie.mkv").filter((el) => !el.closest("[title]"))).toHaveLength(1);
    expect(screen.getByText("3 × 5.0 KB")).toBeTruthy();
    // Each copy shows its path inside the searched folder, which tells the copies apart; the
    // whole path is its tooltip.
    const copies = ["/home/me/a/movie.mkv", "/home/me/b/movie.mkv"].map((path) => screen.getByTitle(path));
    expect(copies.map((copy) => copy.textContent)).toEqual(["a/movie.mkv", "b/movie.mkv"]);
  });

  it("drops progress that trails the answer, so the next search starts afresh", async () => {
    const user = userEvent.setup();
    const answers = [deferred<DupeResult>(), deferred<DupeResult>()];
    const backend = fakeBackend({ find_dupes: () => answers[backend.calls("find_dupes").length - 1].promise });
    render(<DuplicatesView />);
    await user.click(screen.getByRole("button", { name: "Scan home folder" }));
    const channel = Number(String(backend.calls("find_dupes")[0].onProgress).replace("__CHANNEL__:", ""));
    await act(async () => answers[0].resolve(SAMPLE));
    await user.click(screen.getByRole("button", { name: "Scan home folder" }));
    act(() => backend.bridge.runCallback(channel, { index: 0, message: { stage: "done", done: 0, total: 0 } }));
    expect(screen.getByText("Starting…")).toBeTruthy();
    expect(screen.queryByText("Done")).toBeNull();
  });

  it.each(["Choose folder…", "Scan home folder"])("keeps focus on Stop while a search started with Enter on %s runs, then back on it", async (name) => {
    const user = userEvent.setup();
    const answer = deferred<DupeResult>();
    fakeBackend({ pick_folder: () => "/home/me/photos", find_dupes: () => answer.promise });
    render(<DuplicatesView />);
    screen.getByRole("button", { name }).focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Stop" })));
    await act(async () => answer.resolve(SAMPLE));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name })));
  });

  it("shows a failed search once, naming the folder, never as an empty result; ignores a cancelled picker", async () => {
    const user = userEvent.setup();
    const toasts = spyToasts();
    let picked: string | null = null;
    let failing = true;
    const backend = fakeBackend({
      pick_folder: () => picked,
      find_dupes: () => {
        if (failing) throw "Permission denied (os error 13)";
        return SAMPLE;
      },
    });
    render(<DuplicatesView />);
    await user.click(screen.getByRole("button", { name: "Choose folder…" }));
    expect(backend.calls("find_dupes")).toHaveLength(0);

    picked = "/home/me/locked";
    await user.click(screen.getByRole("button", { name: "Choose folder…" }));
    const alert = await screen.findByRole("alert");
    expect(backend.calls("find_dupes")[0]).toMatchObject({ root: "/home/me/locked", minBytes: 1_000_000 });
    expect(alert.textContent).toBe(
      "This folder could not be searched: your account has no permission there.Choose a folder your account can use, or ask the folder's owner or an administrator for access./home/me/lockedSystem message: Permission denied (os error 13)",
    );
    expect(document.body.textContent?.split("Permission denied (os error 13)")).toHaveLength(2);
    expect(toasts.danger).not.toHaveBeenCalled();
    expect(screen.queryByText("No duplicates found.")).toBeNull();
    expect(screen.getByRole("button", { name: "Choose folder…" }).hasAttribute("disabled")).toBe(false);
    // The failure stays in the view until the next search.
    failing = false;
    await user.click(screen.getByRole("button", { name: "Choose folder…" }));
    await screen.findByText(/groups? ·/);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("names the folder once when the reason already names it", async () => {
    const user = userEvent.setup();
    const reason = "could not read the folder /home/me/locked: Permission denied (os error 13)";
    fakeBackend({
      pick_folder: () => "/home/me/locked",
      find_dupes: () => {
        throw reason;
      },
    });
    render(<DuplicatesView />);
    await user.click(screen.getByRole("button", { name: "Choose folder…" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(
      `This folder could not be searched: your account has no permission there.Choose a folder your account can use, or ask the folder's owner or an administrator for access.System message: ${reason}`,
    );
  });

  it("says how many folders could not be read beside the groups it found", async () => {
    await showResult({ ...result([PAIR]), unreadableDirs: 2 });
    expect(screen.getByText("2 folders could not be read; files in them were not compared.")).toBeTruthy();
  });

  it.each([
    [false, "No two files of 1 MB or more that could be read in this folder have the same content:"],
    [true, "The search was stopped before it found any."],
  ])("never calls a search that could not read every folder one that found nothing (stopped: %s)", async (cancelled, scope) => {
    await showResult({ ...result([]), unreadableDirs: 2, cancelled });
    expect(screen.getByText("No duplicates among the files that could be read.")).toBeTruthy();
    expect(screen.getByText("The search is incomplete: 2 folders could not be read, so files in them were not compared.")).toBeTruthy();
    expect(screen.getByText(scope)).toBeTruthy();
    expect(screen.queryByText("No duplicates found.")).toBeNull();
    // Said once, in the empty result itself.
    expect(screen.getAllByText(/could not be read/)).toHaveLength(1);
  });

  it("finds nothing in a folder read whole", async () => {
    await showResult(result([]));
    expect(screen.getByText("No duplicates found.")).toBeTruthy();
    expect(screen.getByText("No two files of 1 MB or more in this folder have the same content:")).toBeTruthy();
  });

  it.each([
    [{ unreadableFiles: 1 }, "1 file could not be read, so it was not compared."],
    [{ unreadableFiles: 3 }, "3 files could not be read, so they were not compared."],
    [
      { unreadableDirs: 2, unreadableFiles: 1 },
      "2 folders and 1 file could not be read, so those files, and the files in those folders, were not compared.",
    ],
  ])("never calls a search that could not read a file one that found nothing (%o)", async (unread, words) => {
    await showResult({ ...result([]), ...unread });
    expect(screen.getByText("No duplicates among the files that could be read.")).toBeTruthy();
    expect(screen.getByText(`The search is incomplete: ${words}`)).toBeTruthy();
    expect(screen.queryByText("No duplicates found.")).toBeNull();
  });

  it("says how many files could not be read beside the groups it found", async () => {
    await showResult({ ...result([PAIR]), unreadableFiles: 2 });
    expect(screen.getByText("2 files could not be read; they were not compared.")).toBeTruthy();
  });

  it("says nothing of unreadable folders when every folder was read", async () => {
    await showResult(result([]));
    expect(screen.queryByText(/could not be read/)).toBeNull();
  });

  it("cannot search the home folder before app_info has answered", () => {
    useViewStore.setState({ info: null });
    fakeBackend({});
    render(<DuplicatesView />);
    expect(screen.getByRole("button", { name: "Scan home folder" }).hasAttribute("disabled")).toBe(true);
    expect(screen.getByRole("button", { name: "Choose folder…" }).hasAttribute("disabled")).toBe(false);
  });
});

async function showResult(found: DupeResult, handlers: Parameters<typeof fakeBackend>[0] = {}) {
  const user = userEvent.setup();
  const backend = fakeBackend({ find_dupes: () => found, ...handlers });
  render(<DuplicatesView />);
  await user.click(screen.getByRole("button", { name: "Scan home folder" }));
  await screen.findByText(/groups? ·/);
  return { user, backend };
}

describe("telling copies apart", () => {
  const ALBUM = "Scan of the family photo album from the summer holiday at the lake house, page 0001";
  const LAKE = "Photos/Summer holidays/2019 - trip to the cabins with grandma 2019/Day 3 - the lake/";
  const part = (head: string, differing: string, tail: string, name: string, nameParts: NameParts | null = null) => ({
    head,
    differing,
    tail,
    name,
    nameParts,
  });
  const named = (start: string, differing: string, end: string, extension: string) => ({ start, differing, end, extension });
  it.each([
    [
      "an early folder",
      [`Backups/Backup from the old laptop A/${LAKE}IMG_7001.jpg`, `Backups/Backup from the old laptop B/${LAKE}IMG_7001.jpg`],
      [part("Backups/", "Backup from the old laptop A/", LAKE, "IMG_7001.jpg"), part("Backups/", "Backup from the old laptop B/", LAKE, "IMG_7001.jpg")],
    ],
    ["the first folder", ["a/movie.mkv", "b/movie.mkv"], [part("", "a/", "", "movie.mkv"), part("", "b/", "", "movie.mkv")]],
    [
      "a folder one copy has more",
      ["x/y/f.bin", "x/extra/y/f.bin", "x/y/f.bin copy"],
      [
        part("x/", "", "y/", "f.bin", named("f.bin", "", "", "")),
        part("x/", "extra/", "y/", "f.bin", named("f.bin", "", "", "")),
        part("x/", "", "y/", "f.bin copy", named("f.bin", " copy", "", "")),
      ],
    ],
    [
      "the name alone",
      ["docs/a.pdf", "docs/b.pdf"],
      [part("docs/", "", "", "a.pdf", named("", "a", "", ".pdf")), part("docs/", "", "", "b.pdf", named("", "b", "", ".pdf"))],
    ],
    [
      "the end of a long name",
      [`scans/${ALBUM} (copy A).jpg`, `scans/${ALBUM} (copy B).jpg`],
      [
        part("scans/", "", "", `${ALBUM} (copy A).jpg`, named(`${ALBUM} (copy `, "A", ")", ".jpg")),
        part("scans/", "", "", `${ALBUM} (copy B).jpg`, named(`${ALBUM} (copy `, "B", ")", ".jpg")),
      ],
    ],
    // A number or word is told whole, not from the digit where the names part.
    [
      "a page number",
      ["p/page 0001 of the scan.tif", "p/page 0002 of the scan.tif"],
      [
        part("p/", "", "", "page 0001 of the scan.tif", named("page ", "0001", " of the scan", ".tif")),
        part("p/", "", "", "page 0002 of the scan.tif", named("page ", "0002", " of the scan", ".tif")),
      ],
    ],
    [
      "their extensions",
      ["d/notes.txt", "d/notes.md"],
      [part("d/", "", "", "notes.txt", named("notes.", "txt", "", "")), part("d/", "", "", "notes.md", named("notes.", "md", "", ""))],
    ],
    // Outside the searched folder a path is shown whole; a shared folder is not split off twice.
    ["whole paths", ["/m/a/m/f", "/m/b/m/f"], [part("/m/", "a/", "m/", "f"), part("/m/", "b/", "m/", "f")]],
    // On Linux "\\" is a character of a name, not a folder's end.
    [
      "names holding a backslash",
      ["/d/a\\b.txt", "/d/a\\c.txt"],
      [part("/d/", "", "", "a\\b.txt", named("a\\", "b", "", ".txt")), part("/d/", "", "", "a\\c.txt", named("a\\", "c", "", ".txt"))],
    ],
  ])("splits paths where they part: %s", (_, paths, parts) => {
    expect(copyPathParts(paths)).toEqual(parts);
  });

  it("keeps the differing folders beside the name, and shows the whole path to the keyboard", async () => {
    const paths = ["A", "B"].map((laptop) => `/home/me/Backups/Backup from the old laptop ${laptop}/Photos/Day 3 - the lake/IMG_7001.jpg`);
    await showResult(result([group(0, 4_000_000, [file(paths[0], 100), file(paths[1], 100, "critical")])]));
    const user = userEvent.setup();
    for (const [i, laptop] of ["A", "B"].entries()) {
      const copy = screen.getByTitle(paths[i]);
      expect(copy.textContent).toBe(`Backups/Backup from the old laptop ${laptop}/Photos/Day 3 - the lake/IMG_7001.jpg`);
      // The shared folders keep room for their ellipsis only; the differing ones never give way.
      const differing = within(copy).getByText(`Backup from the old laptop ${laptop}/`);
      expect(differing.className).toMatch(/\bshrink-0\b/);
      for (const shared of ["Backups/", "Photos/Day 3 - the lake/"]) expect(within(copy).getByText(shared).className).toMatch(/\bmin-w-\[2ch\]/);
      expect(within(copy).getByText("IMG_7001.jpg").className).toMatch(/\bshrink-0\b/);
      expect(copy.classList.contains("whole-on-focus")).toBe(true);
    }
    // The checkbox, then the path: Tab reaches every copy's path, a Critical copy's too, whose
    // checkbox cannot be focused.
    checkbox(paths[0]).focus();
    await user.tab();
    expect(document.activeElement).toBe(screen.getByTitle(paths[0]));
    await user.tab();
    expect(document.activeElement).toBe(screen.getByTitle(paths[1]));
  });
});

describe("copies in one folder whose names part near their end", () => {
  const ALBUM = "Scan of the family photo album from the summer holiday at the lake house, page 0001";
  it("keeps what differs, the words before it and the extension; the shared start gives way", async () => {
    const paths = ["A", "B"].map((copy) => `/home/me/Scans/${ALBUM} (copy ${copy}).jpg`);
    await showResult(result([group(0, 1_200_000, [file(paths[0], 100), file(paths[1], 100)])]));
    for (const [i, copy] of ["A", "B"].entries()) {
      const path = screen.getByTitle(paths[i]);
      expect(path.textContent).toBe(`Scans/${ALBUM} (copy ${copy}).jpg`);
      const part = (text: string) => within(path).getByText(text, { normalizer: (t) => t });
      // Gives way first, down to room for its ellipsis.
      expect(part(`${ALBUM} `).className).toMatch(/\bmin-w-\[2ch\]/);
      // Never give way before the shared start (and the folders) have.
      expect(part(copy).className).toMatch(/\bshrink-0\b.*\bfont-semibold\b/);
      expect(part(").jpg").className).toMatch(/\bshrink-0\b/);
      for (const kept of [part("(copy "), part(copy)]) {
        expect(kept.parentElement!.className).toMatch(/\bshrink-0\b/);
      }
    }
    // The card's head still shows the size of a copy beside the (cut) name.
    expect(screen.getByText("2 × 1.2 MB").className).toMatch(/\bshrink-0\b/);
  });
});

describe("DuplicatesView selection", () => {
  it("refuses the last copy of a group and disables Critical copies", async () => {
    const toasts = spyToasts();
    const { user } = await showResult(SAMPLE);
    expect(screen.getByRole("button", { name: "Delete selected" }).hasAttribute("disabled")).toBe(true);

    await user.click(checkbox("/home/me/a/movie.mkv"));
    expect(checkbox("/home/me/a/movie.mkv").checked).toBe(true);
    await user.click(checkbox("/home/me/b/movie.mkv"));
    expect(toasts.warning).toHaveBeenCalledWith("At least one copy must be kept.");
    expect(checkbox("/home/me/b/movie.mkv").checked).toBe(false);

    expect(checkbox("/home/me/keys/id.pem").disabled).toBe(true);
    expect(checkbox("/home/me/mail/id.pem").disabled).toBe(true);
    await user.click(checkbox("/home/me/tmp/id.pem"));
    expect(checkbox("/home/me/tmp/id.pem").checked).toBe(true);
    expect(screen.getByRole("button", { name: "Delete 2 selected" })).toBeTruthy();
  });

  it("counts and sizes exactly the copies still ticked after unticks", async () => {
    const { user } = await showResult(SAMPLE);
    await user.click(checkbox("/home/me/a/movie.mkv"));
    await user.click(checkbox("/home/me/tmp/id.pem"));
    await user.click(checkbox("/home/me/a/movie.mkv"));
    expect(checkbox("/home/me/a/movie.mkv").checked).toBe(false);
    await user.click(screen.getByRole("button", { name: "Delete 1 selected" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("Delete 1 duplicate copy?");
    expect(dialog.textContent).toContain("freeing about 5.0 KB.");
  });

  it.each([
    [false, "No two files of 1 MB or more in this folder have the same content:"],
    [true, "The search was stopped before it found any."],
  ])("shows an empty result as such, naming the searched folder, with nothing to act on (stopped: %s)", async (cancelled, text) => {
    const root = "/home/me/projects/webapp/node_modules/some-long-package-name";
    await showResult({ ...result([]), root, cancelled });
    expect(screen.getByText(/groups? ·/).textContent).toBe("0 groups · 0 B in extra copies");
    expect(screen.getByText("No duplicates found.")).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getAllByTitle(root).map((el) => el.textContent)).toEqual([root, root]);
    for (const name of ["Keep oldest", "Keep newest", "Delete selected"])
      expect(screen.getByRole("button", { name }).hasAttribute("disabled")).toBe(true);
  });
});

describe("DuplicatesView long lists", () => {
  const byLabel = (path: string) => document.querySelector<HTMLInputElement>(`input[aria-label="Delete ${path}"]`);
  const many = Array.from({ length: 405 }, (_, id) =>
    group(id, 1_000, [file(`/d/${id}/one`, 1), file(`/e/${id}/one`, 2)]),
  );

  it("draws only the cards near the visible part, and at most 400", async () => {
    await showResult(result(many));
    expect(byLabel("/d/0/one")).not.toBeNull();
    expect(byLabel("/d/100/one")).toBeNull();
    expect(document.querySelectorAll('input[type="checkbox"]').length).toBeLessThan(30);

    // Scrolled to card 100 (each card 96 px and an 8 px gap), it is drawn.
    layout.scrollTo(100 * 104);
    expect(byLabel("/d/100/one")).not.toBeNull();
    expect(byLabel("/d/0/one")).toBeNull();

    // At the end of the list the last card is the 400th group's.
    layout.scrollTo(400 * 104);
    expect(byLabel("/d/399/one")).not.toBeNull();
    expect(byLabel("/d/400/one")).toBeNull();
  });

  it("keeps, counts and selects in every group, drawn or not", async () => {
    const { user } = await showResult(result(many));
    expect(screen.getByText(/groups? ·/).textContent).toBe("405 groups · 405 KB in extra copies");
    await user.click(screen.getByText("Keep oldest"));
    layout.scrollTo(100 * 104);
    expect(byLabel("/d/100/one")!.checked).toBe(false);
    expect(byLabel("/e/100/one")!.checked).toBe(true);

    await user.click(screen.getByText("Delete 405 selected"));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("Delete 405 duplicate copies?");
    expect(dialog.textContent).toContain("freeing about 405 KB.");
  });
});

describe("DuplicatesView delete", () => {
  const after = result([TRIO], 2);

  it("closes the confirmation on Escape as on Cancel, deleting nothing and keeping the ticks", async () => {
    const { user, backend } = await showResult(SAMPLE);
    await user.click(checkbox("/home/me/b/movie.mkv"));
    await user.click(screen.getByRole("button", { name: "Delete 1 selected" }));
    await screen.findByRole("alertdialog");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(backend.calls("delete_dupes")).toEqual([]);
    expect(checkbox("/home/me/b/movie.mkv").checked).toBe(true);
  });

  it("confirms, deletes the ticked copies in tick order and shows the updated result", async () => {
    const toasts = spyToasts();
    const outcome = deferred<DupeDeleteOutcome>();
    const { user, backend } = await showResult(SAMPLE, { delete_dupes: () => outcome.promise });
    await user.click(checkbox("/home/me/tmp/id.pem"));
    await user.click(checkbox("/home/me/b/movie.mkv"));
    await user.click(screen.getByRole("button", { name: "Delete 2 selected" }));

    const dialog = await screen.findByRole("alertdialog");
    expect(dialog.textContent).toContain(
      "They will be deleted permanently (not moved to the Trash), freeing about 2.0 MB. One copy of every file is always kept. Files that changed since the search, and files you have no permission to delete, are skipped. Files marked read-only are left as they are, even where you could delete them.",
    );
    expect(document.activeElement?.textContent).toBe("Cancel");
    await user.click(within(dialog).getByRole("button", { name: "Delete permanently" }));
    expect(backend.calls("delete_dupes")).toEqual([
      { selections: [{ group: 1, index: 2 }, { group: 0, index: 1 }], resultId: 1 },
    ]);
    // No second delete of the same selection until the answer.
    expect(screen.getByRole("button", { name: "Delete 2 selected" }).hasAttribute("disabled")).toBe(true);

    await act(async () =>
      outcome.resolve({
        report: { bytesFreed: 2_005_000, filesDeleted: 2, foldersDeleted: 0, failures: [], cancelled: false },
        result: after,
        summary: null,
      }),
    );
    expect(toasts.success).toHaveBeenCalledWith("Freed 2.0 MB");
    expect(screen.queryByText("/home/me/a/movie.mkv")).toBeNull();
    expect(screen.getByText(/groups? ·/).textContent).toBe("1 group · 10.0 KB in extra copies");
    expect(screen.getByRole("button", { name: "Delete selected" }).hasAttribute("disabled")).toBe(true);

    // The next choice is made in the list the delete answered, and names that one.
    await user.click(checkbox("/home/me/tmp/id.pem"));
    await user.click(screen.getByRole("button", { name: "Delete 1 selected" }));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete permanently" }));
    expect(backend.calls("delete_dupes")[1]).toEqual({ selections: [{ group: 1, index: 2 }], resultId: 2 });
  });

  it("lists what was left in place and still clears the selection", async () => {
    const toasts = spyToasts();
    const { user } = await showResult(SAMPLE, {
      delete_dupes: () => ({
        report: {
          bytesFreed: 0,
          filesDeleted: 0,
          foldersDeleted: 0,
          failures: [{ path: "/home/me/b/movie.mkv", reason: "changedSinceShown", message: "The file changed since the search.", kept: "changedSinceShown" }],
          cancelled: false,
        },
        result: SAMPLE,
      }),
    });
    await user.click(checkbox("/home/me/b/movie.mkv"));
    await user.click(screen.getByRole("button", { name: "Delete 1 selected" }));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete permanently" }));

    // Kept on purpose, not failed: said as changed since the search, with how to see it as it is.
    expect(await screen.findByRole("heading", { name: "1 item kept" })).toBeTruthy();
    expect(screen.queryByRole("list", { name: "Items left in place" })).toBeNull();
    expect(screen.getByRole("list", { name: "Items kept" }).textContent).toContain(
      "Changed since the search · Search again, then choose it again. · The file changed since the search.",
    );
    expect(toasts.success).not.toHaveBeenCalled();
    await user.click(screen.getByRole("button", { name: "OK" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(checkbox("/home/me/b/movie.mkv").checked).toBe(false);
  });

  it("keeps result and selection when the delete is refused, and names the Recycle Bin on Windows", async () => {
    useViewStore.setState({ info: { ...INFO, platform: "windows" } });
    const toasts = spyToasts();
    const { user } = await showResult(SAMPLE, {
      delete_dupes: () => {
        throw "Run a duplicate scan first.";
      },
    });
    await user.click(checkbox("/home/me/a/movie.mkv"));
    await user.click(screen.getByRole("button", { name: "Delete 1 selected" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog.textContent).toContain("(not moved to the Recycle Bin)");
    expect(dialog.textContent).toContain("and files that are in use or locked, are skipped.");
    await user.click(within(dialog).getByRole("button", { name: "Delete permanently" }));
    await waitFor(() => expect(toasts.danger).toHaveBeenCalledWith("Nothing was deleted: no duplicate search is loaded. Search for duplicates first."));
    expect(checkbox("/home/me/a/movie.mkv").checked).toBe(true);
    expect(screen.getByRole("button", { name: "Delete 1 selected" }).hasAttribute("disabled")).toBe(false);
  });
});
