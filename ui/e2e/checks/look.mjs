// What the window shows, in both themes, at the smallest window and at the default one: text
// contrast on every view and dialog, the focused tree row standing out, the states of a folder
// row at every width, paths that keep their last names, and the summary's details opening over
// the tree instead of taking its room.
import { join } from "node:path";
import { contrastFailures } from "./contrast.mjs";
import { compareTwoScans, contrastRatio, cutPathNames, luminances, scrollingAroundTree, settle, visibleTreeRows } from "./page.mjs";

const SIZES = [
  [960, 620], // the smallest the program allows
  [1280, 820], // the default window
];
/** Folder rows the tree has room for at every window size. */
const MIN_TREE_ROWS = 8;
/** Contrast the focused row's indication needs against the rows beside it. */
const MIN_FOCUS_CONTRAST = 3;

/** A folder the scan could not list, added to the sample's first level by the stand-in below. */
const UNREADABLE = {
  id: 1_000_000,
  name: "lost+found",
  path: "/Users/sam/lost+found",
  totalBytes: 0,
  totalFiles: 0,
  ownBytes: 0,
  ownFiles: 0,
  childCount: 0,
  rating: "warning",
  ownRating: "warning",
  ratingSource: { kind: "default" },
  ratingReason: "Not on the known list, so think before removing.",
  mark: null,
  issue: "permissionDenied",
  byRating: { safe: 0, warning: 0, critical: 0 },
};

/** What a delete left in place, with paths long enough to be cut in any window. */
const LEFT_IN_PLACE = [
  {
    path: "/Users/sam/Library/Application Support/Code/CachedData/a7f3e1b2c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9/chrome/js/index-bundle-cache.bin",
    reason: "notFound",
    message: "No such file or directory",
    kept: null,
  },
  {
    path: "/Users/sam/Library/Application Support/Code/CachedData/a7f3e1b2c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9/chrome/workspace-storage",
    reason: "permissionDenied",
    message: "Permission denied (os error 13)",
    kept: null,
  },
  // Kept on purpose, each part of the report once: not listed by a stopped scan, changed since,
  // the folder holding them, and what a stopped delete did not finish.
  {
    path: "/Users/sam/Library/Application Support/Code/CachedData/a7f3e1b2c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9/chrome/extensions",
    reason: "guarded",
    message: "The scan was stopped before it listed this folder, so what is inside was never shown.",
    kept: "notListed",
  },
  {
    path: "/Users/sam/Library/Application Support/Code/CachedData/a7f3e1b2c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9/chrome/renamed",
    reason: "changedSinceShown",
    message: "The folder changed since the scan.",
    kept: "changedSinceShown",
  },
  {
    path: "/Users/sam/Library/Application Support/Code/CachedData/a7f3e1b2c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9/chrome",
    reason: "notEmpty",
    message: "Some items inside were left in place, so the folder was kept.",
    kept: null,
  },
  {
    path: "/Users/sam/Library/Caches/Google",
    reason: "cancelled",
    message: "The delete was stopped while it was deleting this folder; what it had not deleted yet was kept.",
    kept: "partlyDeleted",
  },
  {
    path: "/Users/sam/Library/Caches/com.spotify.client",
    reason: "cancelled",
    message: "The delete was stopped before it reached this folder, so it was kept with everything inside.",
    kept: "notReached",
  },
];

/**
 * Stands in front of the sample back end for what it does not show: the scanned folder's first
 * level gains a folder that could not be read, and the next delete (once `lookFailNext` is set)
 * deletes nothing and reports the given failures.
 */
async function addStandIns(page) {
  await page.evaluate((unreadable) => {
    const bridge = window.__HALVEX__;
    const invoke = bridge.invoke.bind(bridge);
    window.lookFailNext = null;
    bridge.invoke = async (command, args, options) => {
      if ((command === "delete_file" || command === "delete_safe") && window.lookFailNext) {
        const failures = window.lookFailNext;
        window.lookFailNext = null;
        const summary = await invoke("get_summary", {});
        return { report: { bytesFreed: 0, filesDeleted: 0, foldersDeleted: 0, failures, cancelled: false }, summary };
      }
      const answer = await invoke(command, args, options);
      if (command === "get_children" && args.id === 0) return { total: answer.total + 1, items: [...answer.items, unreadable] };
      return answer;
    };
  }, UNREADABLE);
}

/**
 * Rows drawn wholly inside the row area whose state is not shown: a folder that could not be
 * read needs its "Not readable" mark and the words themselves, a non-Safe folder with Safe space inside (its share bar
 * says "Safe: …") its "… safe inside" mark, each with a tooltip and drawn whole, clipped by
 * nothing.
 */
const hiddenRowStates = (page) =>
  page.evaluate(() => {
    const area = document.querySelector('[role="tree"]').getBoundingClientRect();
    const drawnWhole = (el) => {
      const box = el.getBoundingClientRect();
      if (box.width < 1 || box.height < 1 || getComputedStyle(el).visibility === "hidden") return false;
      for (let up = el.parentElement; up && up.getAttribute("role") !== "tree"; up = up.parentElement) {
        if (getComputedStyle(up).overflow === "visible") continue;
        const clip = up.getBoundingClientRect();
        if (box.left < clip.left - 0.5 || box.right > clip.right + 0.5 || box.top < clip.top - 0.5 || box.bottom > clip.bottom + 0.5) return false;
      }
      return true;
    };
    const missing = [];
    for (const row of document.querySelectorAll('[role="treeitem"]')) {
      const r = row.getBoundingClientRect();
      if (r.top < area.top - 0.5 || r.bottom > area.bottom + 0.5) continue;
      const name = row.querySelector("[title^='/']")?.textContent;
      const labelled = (pattern) => [...row.querySelectorAll("[aria-label]")].find((el) => pattern.test(el.getAttribute("aria-label")));
      const wants = [];
      if (name === "lost+found") wants.push(/^Not readable$/);
      const inside = row.querySelector('[role="img"][aria-label^="Inside:"]')?.getAttribute("aria-label") ?? "";
      const rating = row.querySelector(".chip")?.textContent;
      if (rating !== "Safe" && /Safe: /.test(inside)) wants.push(/^[\d.]+ [KMGTP]?B safe inside$/);
      for (const pattern of wants) {
        const mark = labelled(pattern);
        if (!mark || !mark.title || !drawnWhole(mark)) missing.push(`${name}: ${pattern.source} ${mark ? "cut or without tooltip" : "missing"}`);
      }
      // Not counted is said in words, not by an icon and a tooltip alone: drawn at every width.
      if (name === "lost+found") {
        const word = [...row.querySelectorAll("*")].find((el) => el.childElementCount === 0 && el.textContent === "Not readable");
        if (!word || !drawnWhole(word)) missing.push(`${name}: the words "Not readable" ${word ? "cut" : "missing"}`);
      }
    }
    return missing;
  });

/**
 * How the focused row stands out from its unfocused neighbour, as drawn: the larger of the
 * contrast of the two rows' backgrounds and that of the focused row's edge (its top and bottom
 * two pixels, clear of any content) against the neighbour's background.
 */
async function focusedRowContrast(page) {
  await page.mouse.move(1, 1);
  await settle(page);
  const { focused, neighbour } = await page.evaluate(() => {
    const rows = [...document.querySelectorAll('[role="treeitem"]')];
    const at = rows.findIndex((row) => row.getAttribute("aria-selected") === "true");
    const box = (row) => row.getBoundingClientRect().toJSON();
    return { focused: box(rows[at]), neighbour: box(rows[at + 1] ?? rows[at - 1]) };
  });
  const top = Math.floor(Math.min(focused.top, neighbour.top));
  const bottom = Math.ceil(Math.max(focused.bottom, neighbour.bottom));
  const clip = { x: Math.floor(focused.left), y: top, width: Math.floor(focused.width), height: bottom - top };
  // Left of the row's content (the rows are padded 12 px), clear of the rating stripe.
  const xs = [focused.left + 8, focused.left + 9, focused.left + 10];
  // The middle of a 2 px band along each edge, rounded down to its pixel.
  const edgeYs = [Math.floor(focused.top + 1), Math.floor(focused.bottom - 1)];
  const points = [
    ...xs.map((x) => [x, focused.top + focused.height / 2]),
    ...xs.map((x) => [x, neighbour.top + neighbour.height / 2]),
    ...edgeYs.flatMap((y) => xs.map((x) => [x, y])),
  ];
  const lum = await luminances(page, clip, points);
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const inside = median(lum.slice(0, 3));
  const beside = median(lum.slice(3, 6));
  const edge = lum.slice(6);
  const edgeContrast = Math.min(...edgeYs.map((_, k) => median(edge.slice(k * 3, k * 3 + 3).map((l) => contrastRatio(l, beside)))));
  return Math.max(contrastRatio(inside, beside), edgeContrast);
}

async function lookAt(browser, url, scheme, [width, height], { check, checkNone, out }) {
  const size = `${width}×${height} ${scheme}`;
  const context = await browser.newContext({ colorScheme: scheme, viewport: { width, height } });
  const page = await context.newPage();
  const look = async (state) => {
    await settle(page);
    await page.screenshot({ path: join(out, `look-${scheme}-${width}x${height}-${state}.png`) });
    checkNone(`text contrast in ${state} at ${size}`, await contrastFailures(page));
  };
  await page.goto(url);
  const scanHome = page.getByRole("button", { name: "Scan my home folder" });
  await page.waitForFunction(() => document.documentElement.hasAttribute("data-platform"));
  await look("start");
  await addStandIns(page);

  // Disk Usage, with Library open: rows at two depths, every state of a row.
  await scanHome.click();
  const tree = page.getByRole("tree", { name: "Folders" });
  const row = (name) => page.getByRole("treeitem").filter({ has: page.locator(`[title="/Users/sam/${name}"]`) });
  await row("Library").getByRole("button", { name: "Expand" }).click();
  await row("Library/Caches").waitFor();
  await look("disk-usage");
  checkNone(`rows show whether they were read and what is safe inside at ${size} (top)`, await hiddenRowStates(page));
  await row("lost+found").scrollIntoViewIfNeeded();
  checkNone(`rows show whether they were read and what is safe inside at ${size} (bottom)`, await hiddenRowStates(page));
  await tree.evaluate((el) => el.scrollTo(0, 0));

  const focusedPath = () => page.evaluate(() => document.querySelector('[role="treeitem"][aria-selected="true"] [title^="/"]')?.title ?? null);
  const details = page.getByRole("button", { name: "Details" });
  if ((await details.count()) > 0) {
    await details.click();
    const layer = page.getByRole("dialog", { name: "Scan details" });
    const layered = await layer.waitFor({ timeout: 3000 }).then(() => true, () => false);
    check(`the details open as a layer over the page at ${size}`, layered);
    await settle(page);
    check(`the details leave the tree its ${MIN_TREE_ROWS} rows at ${size}`, (await visibleTreeRows(page)) >= MIN_TREE_ROWS, String(await visibleTreeRows(page)));
    checkNone(`the details add no scroll area beside the tree at ${size}`, await scrollingAroundTree(page));
    checkNone(`largest folders keep their last names at ${size}`, await cutPathNames(page, '[aria-label="Largest folders"] [data-path]'));
    await look("details");
    await page.getByRole("button", { name: /MobileSync\/\s*Backup/ }).click();
    const inTree = await page
      .waitForFunction(() => document.activeElement?.getAttribute("role") === "tree", null, { timeout: 3000 })
      .then(() => true, () => false);
    check(`a largest folder chosen in the details takes the keyboard to its row at ${size}`, inTree && (await layer.isHidden()));
    check(`a largest folder chosen in the details is the tree's row at ${size}`, (await focusedPath()) === "/Users/sam/Library/Application Support/MobileSync/Backup");
  } else {
    checkNone(`largest folders keep their last names at ${size}`, await cutPathNames(page, '[aria-label="Largest folders"] [data-path]'));
  }

  // The keyboard's row: the first one (a Critical folder), then its files, whose Critical
  // confirmation takes Enter.
  await tree.focus();
  for (let n = 0; n < 12; n++) await page.keyboard.press("ArrowUp");
  const first = await focusedPath();
  const indication = await focusedRowContrast(page);
  check(`the keyboard's row stands out from its neighbours at ${size}`, indication >= MIN_FOCUS_CONTRAST, indication.toFixed(2));
  await look("focused-row");

  await page.keyboard.press("Enter");
  const files = page.getByRole("dialog").filter({ has: page.getByRole("list", { name: "Files" }) });
  await files.waitFor();
  const header = await files.locator("[data-path]").first().evaluate((el) => ({ path: el.dataset.path, title: el.title }));
  check(`the files dialog's path has a tooltip at ${size}`, header.path === first && header.title === first, JSON.stringify(header));
  await look("files");
  const deleteTyped = async (state) => {
    const top = files.getByRole("listitem").first();
    const name = await top.locator("[title]").first().getAttribute("title");
    await top.getByRole("button", { name: `Delete ${name}` }).click();
    const confirm = page.getByRole("alertdialog", { name: "This file is in a Critical location" });
    await confirm.waitFor();
    await confirm.getByRole("textbox").fill(name);
    if (state) await look(state);
    await confirm.getByRole("textbox").press("Enter");
    await confirm.waitFor({ state: "hidden", timeout: 5000 }).catch(() => {});
    return confirm.isHidden();
  };
  check(`Enter confirms a typed name at ${size}`, await deleteTyped("file-delete-critical"));
  await page.evaluate((failures) => (window.lookFailNext = failures), LEFT_IN_PLACE);
  await deleteTyped(null);
  const failures = page.getByRole("alertdialog", { name: /could not be deleted/ });
  await failures.waitFor();
  checkNone(`the failures dialog keeps last names at ${size}`, await cutPathNames(page, "[role=alertdialog] li [data-path]"));
  await look("failures");
  await failures.getByRole("button", { name: "OK" }).click();
  await failures.waitFor({ state: "hidden" });
  await files.getByRole("button", { name: "Done" }).click();
  await files.waitFor({ state: "hidden" });

  await row(".Trash").locator('[data-slot="checkbox-control"]').click();
  await page.getByRole("button", { name: "Delete selected" }).click();
  const deleteSelected = page.getByRole("alertdialog", { name: /^Permanently delete/ });
  await deleteSelected.waitFor();
  checkNone(`the delete list keeps last names at ${size}`, await cutPathNames(page, "[role=alertdialog] [data-path]"));
  await look("delete-selected");
  await deleteSelected.getByRole("button", { name: "Cancel" }).click();
  await deleteSelected.waitFor({ state: "hidden" });

  await compareTwoScans(page);
  await look("history");

  await page.getByRole("button", { name: "Duplicates", exact: true }).click();
  await page.getByRole("button", { name: "Scan home folder" }).click();
  await page.getByText(/^\d+ groups? ·/).waitFor();
  const copies = await page.locator("li [data-path]").evaluateAll((all) => all.map((el) => ({ path: el.dataset.path, title: el.title, text: el.textContent })));
  const notRelative = copies.filter((c) => c.title !== c.path || `/Users/sam/${c.text}` !== c.path);
  check(`copies show their paths inside the searched folder, whole in the tooltip, at ${size}`, copies.length > 0 && notRelative.length === 0, JSON.stringify(notRelative));
  // Copies whose names part cut their names' shared middle instead (checks/layout.mjs).
  checkNone(`copies keep their file names at ${size}`, await cutPathNames(page, "li [data-path]:not([data-name-parts])"));
  await look("duplicates");
  await page.getByRole("button", { name: "Keep oldest" }).click();
  await page.getByRole("button", { name: /^Delete \d+ selected$/ }).click();
  const dupesConfirm = page.getByRole("alertdialog", { name: /duplicate copies\?$/ });
  await dupesConfirm.waitFor();
  await look("duplicates-confirm");
  await dupesConfirm.getByRole("button", { name: "Cancel" }).click();
  await dupesConfirm.waitFor({ state: "hidden" });

  await page.getByRole("button", { name: "Uninstaller", exact: true }).click();
  await page.getByText("Slack", { exact: true }).click();
  await page.getByText("Leftover data", { exact: true }).waitFor();
  checkNone(`leftovers keep their last names at ${size}`, await cutPathNames(page, "main [data-path]"));
  await look("uninstaller");
  await page.getByRole("button", { name: "Remove…" }).click();
  const removal = page.getByRole("alertdialog", { name: "Remove Slack?" });
  await removal.waitFor();
  await look("uninstall-confirm");
  await removal.getByRole("button", { name: "Cancel" }).click();
  await removal.waitFor({ state: "hidden" });

  await page.getByRole("button", { name: "Settings", exact: true }).click();
  await look("settings");
  await context.close();
}

/**
 * Every view and dialog the sample shows, in both themes, at the smallest and the default
 * window; pictures of each go to `out` as look-<theme>-<size>-<state>.png.
 */
export async function checkLook(browser, url, checks) {
  for (const scheme of ["light", "dark"]) for (const size of SIZES) await lookAt(browser, url, scheme, size, checks);
}
