// Drives the built page (served on 127.0.0.1, sample back end) in Debian's Chromium: the shell
// renders with its styles, navigation works, and the theme toggles and survives a reload; from the
// smallest window up the folder tree keeps room for its rows, and every checkbox stands out; the
// start screen in the page's HTML is the one the interface draws; text contrast, the focused row,
// folder rows, paths and the summary's details in both themes at two sizes (checks/look.mjs).
// Screenshots go to $HALVEX_E2E_OUT (default: a folder in /tmp) for a person to look at.
import { mkdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { serve } from "./serve.mjs";
import { checkFailures } from "./checks/failures.mjs";
import { checkInPlace } from "./checks/inPlace.mjs";
import { checkLayout } from "./checks/layout.mjs";
import { checkLook } from "./checks/look.mjs";
import { checkRoom } from "./checks/room.mjs";
import { compareTwoScans, cutPathNames, edgeContrast, scrollingAroundTree, settle, visibleTreeRows } from "./checks/page.mjs";
import { checkStates } from "./checks/state.mjs";
import { checkLinuxUninstaller } from "./checks/uninstaller.mjs";
import { checkWords } from "./checks/words.mjs";

const CHROMIUM = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";
const OUT = process.env.HALVEX_E2E_OUT ?? join(tmpdir(), "halvex-ui-e2e");
const LIGHT_ACCENTS = ["#2563eb"];
const DARK_ACCENTS = ["#6b9aff", "lab(63.8705% 6.91339 -56.992)"];

let passed = 0;

// Colours ease in over 150 ms; let every transition end so the pictures show the final state.
async function screenshot(page, name) {
  await settle(page);
  await page.screenshot({ path: join(OUT, name) });
}

const WINDOW_SIZES = [
  [960, 620], // the smallest the program allows
  [1023, 820], // just below the width at which the layouts change
  [1280, 820], // the default window
];
/** Folder rows the tree has room for at every window size. */
const MIN_TREE_ROWS = 8;
/** Non-text contrast an unticked checkbox needs against what surrounds it. */
const MIN_EDGE_CONTRAST = 3;

const failures = [];
function check(name, ok, detail = "") {
  if (ok) passed += 1;
  else failures.push(`${name}${detail ? `: ${detail}` : ""}`);
}

/** Passes when `found` lists nothing; a failure names what was found. */
function checkNone(name, found) {
  check(name, found.length === 0, found.join(" | "));
}

/** Icons beside a label must not reach assistive technology as images without a name. */
async function checkNoUnnamedImages(page, where) {
  const exposed = await page.evaluate(() =>
    [...document.querySelectorAll("svg")]
      .filter((svg) => !svg.closest('[aria-hidden="true"]') && !svg.hasAttribute("aria-label") && !svg.hasAttribute("aria-labelledby"))
      .map((svg) => svg.parentElement?.outerHTML.slice(0, 100)),
  );
  check(`no unnamed images in ${where}`, exposed.length === 0, exposed.join(" | "));
}

/** A control can be reached when, scrolled into view, a click at its centre lands on it. */
async function reachable(page, locator) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  if (!box) return false;
  const handle = await locator.elementHandle();
  return page.evaluate(
    ({ element, x, y }) => {
      const hit = document.elementFromPoint(x, y);
      return hit !== null && (element === hit || element.contains(hit));
    },
    { element: handle, x: box.x + box.width / 2, y: box.y + box.height / 2 },
  );
}

const root = (page) =>
  page.evaluate(() => {
    const html = document.documentElement;
    return {
      className: html.className,
      dataTheme: html.getAttribute("data-theme"),
      platform: html.getAttribute("data-platform"),
      material: html.getAttribute("data-material"),
      accent: getComputedStyle(html).getPropertyValue("--accent").trim(),
      stored: localStorage.getItem("heroui-theme"),
    };
  });

async function checkShell(page) {
  const nav = page.getByRole("navigation", { name: "Main" });
  await nav.waitFor();
  await page.waitForFunction(() => document.documentElement.hasAttribute("data-platform"));
  const look = await page.evaluate(() => {
    const nav = document.querySelector('nav[aria-label="Main"]');
    const navStyle = getComputedStyle(nav);
    const body = getComputedStyle(document.body);
    return {
      navWidth: navStyle.width,
      navRadius: navStyle.borderTopLeftRadius,
      navBlur: navStyle.backdropFilter || navStyle.webkitBackdropFilter,
      font: body.fontFamily,
      userSelect: body.userSelect || body.webkitUserSelect,
      background: body.backgroundImage,
      overflow: body.overflow,
      dragRegions: document.querySelectorAll('[data-halvex-drag-region="true"]').length,
      logo: nav.querySelector("svg linearGradient")?.id ?? "",
    };
  });
  check("sidebar is a 224 px glass column", look.navWidth === "224px" && look.navRadius === "16px", JSON.stringify(look));
  // The sample reports no native backdrop: the glass lies on the page's own opaque background.
  check("glass does not blur an opaque background", look.navBlur === "none", look.navBlur);
  check("body uses the desktop's own font (system-ui), then its sans serif", look.font === "system-ui, sans-serif", look.font);
  check("body text is not selectable", look.userSelect === "none", look.userSelect);
  check("page does not scroll", look.overflow === "hidden", look.overflow);
  check("background glows without a native backdrop", (look.background.match(/radial-gradient/g) ?? []).length === 2, look.background);
  check("window drag regions are marked", look.dragRegions === 5, String(look.dragRegions));
  check("logo has its own gradient id", /^logo[\w-]*-g$/.test(look.logo), look.logo);

  const state = await root(page);
  check("app_info of the sample marks the document", state.platform === "macos" && state.material === "none", JSON.stringify(state));
  check("brand name is shown", await page.getByText("Halvex", { exact: true }).isVisible());
}

async function checkNavigation(page) {
  // The page's own start screen shows until the interface has drawn its first screen, a moment
  // after app_info answers: a press on its sidebar before then does nothing.
  await page.waitForFunction(() => Object.keys(document.querySelector("#root > *") ?? {}).some((k) => k.startsWith("__reactFiber")));
  for (const label of ["Scan History", "Duplicates", "Uninstaller", "Settings", "Disk Usage"]) {
    await page.getByRole("button", { name: label, exact: true }).click();
    const headings = await page.getByRole("heading", { level: 1 }).allTextContents();
    // Disk Usage shows its start screen until a scan has run.
    const heading = label === "Disk Usage" ? "See where your space goes" : label;
    check(`navigating to ${label} shows that view alone`, headings.length === 1 && headings[0] === heading, headings.join(","));
    const current = await page.locator('nav [aria-current="page"]').allTextContents();
    check(`${label} is the current entry`, current.length === 1 && current[0] === label, current.join(","));
  }
}

async function checkDiskUsage(page) {
  await page.getByRole("button", { name: "Disk Usage", exact: true }).click();
  await page.getByRole("button", { name: "Scan my home folder" }).click();
  const tree = page.getByRole("tree", { name: "Folders" });
  await tree.waitFor();
  await page.getByRole("treeitem").first().waitFor();
  check("a scan of the sample shows its folders", (await page.getByRole("treeitem").count()) > 3);
  check("the summary names the scanned folder", await page.getByRole("heading", { name: "Disk Usage" }).isVisible());
  await screenshot(page, "disk-usage.png");

  await checkNoUnnamedImages(page, "the scan result");

  // Pictures, then the photo library inside it, whose files have long names.
  await tree.focus();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowRight");
  await page.getByRole("treeitem").filter({ hasText: "Photos Library.photoslibrary" }).waitFor();
  await page.keyboard.press("ArrowDown");
  const active = await tree.getAttribute("aria-activedescendant");
  const activeText = active ? await page.locator(`[id="${active}"]`).textContent() : "";
  check("the tree names its focused row", activeText.includes("Photos Library.photoslibrary"), String(active));
  await page.keyboard.press("Enter");
  const files = page.getByRole("dialog");
  await files.getByRole("list", { name: "Files" }).waitFor();
  check("Enter on a row lists its files", (await files.getByRole("listitem").count()) > 0);
  const names = await files.getByRole("listitem").evaluateAll((items) =>
    items.map((item) => {
      const name = item.querySelector("[title]");
      return { title: name.title, text: name.textContent, cut: name.scrollWidth > name.clientWidth };
    }),
  );
  const cut = names.filter((n) => n.cut || n.text !== n.title);
  check("the files dialog shows whole names", names.length > 0 && cut.length === 0, JSON.stringify(cut));
  await checkNoUnnamedImages(page, "the files dialog");
  await screenshot(page, "disk-usage-files.png");
  await page.keyboard.press("Escape");
  await files.waitFor({ state: "hidden" });

  await checkNestedTicks(page);

  // The confirmation must name the folders it deletes until it is gone.
  await page.evaluate(() => {
    window.halvexHeadings = [];
    new MutationObserver(() => {
      for (const dialog of document.querySelectorAll('[role="alertdialog"]')) window.halvexHeadings.push(dialog.textContent.slice(0, 40));
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  const checkbox = page.locator('[data-slot="checkbox-control"]').first();
  await checkbox.click();
  await page.getByRole("button", { name: "Delete selected" }).click();
  // Toasts are alert dialogs too: find the confirmation by its heading.
  const confirm = page.getByRole("alertdialog", { name: "Permanently delete 1 folder?" });
  await confirm.waitFor();
  await screenshot(page, "disk-usage-delete.png");
  const rowsBefore = await page.getByRole("treeitem").count();
  await confirm.getByRole("button", { name: "Delete permanently" }).click();
  await confirm.waitFor({ state: "hidden" });
  const freed = await page.getByText(/^Freed /).first().waitFor().then(() => true, () => false);
  check("deleting a ticked folder reports what was freed", freed);
  check("the deleted folder leaves the tree", (await page.getByRole("treeitem").count()) === rowsBefore - 1);
  const headings = await page.evaluate(() => window.halvexHeadings);
  const zero = headings.filter((text) => /delete 0 folders/.test(text));
  check("the closing confirmation never speaks of 0 folders", headings.length > 0 && zero.length === 0, zero.join(" | "));
}

/** Caches and Google inside it ticked: a delete frees Caches, so Google must not count again. */
async function checkNestedTicks(page) {
  const row = (name) => page.getByRole("treeitem").filter({ has: page.getByRole("checkbox", { name: `Select ${name}` }) });
  const library = page.getByRole("treeitem").filter({ has: page.locator('[title$="/Library"]') });
  await library.getByRole("button", { name: "Expand" }).click();
  await row("Caches").getByRole("button", { name: "Expand" }).click();
  await row("Google").waitFor();
  const size = async (name) => (await row(name).textContent()).match(/(\d+(\.\d)? [KMGT]?B)/)[1];
  const caches = await size("Caches");
  await row("Caches").locator('[data-slot="checkbox-control"]').click();
  await row("Google").locator('[data-slot="checkbox-control"]').click();
  const toolbar = await page.getByText(/ selected ·/).textContent();
  check("nested ticks count once in the toolbar", toolbar === `1 selected · ${caches}`, `${toolbar} (Caches: ${caches})`);
  await page.getByRole("button", { name: "Delete selected" }).click();
  const confirm = page.getByRole("alertdialog", { name: "Permanently delete 1 folder?" });
  const shown = await confirm.waitFor({ timeout: 5000 }).then(() => true, () => false);
  check("nested ticks count once in the confirmation", shown);
  if (shown) {
    const freed = await confirm.getByText("Space to free").locator("..").textContent();
    check("the confirmation frees the outer folder's size", freed === `Space to free${caches}`, freed);
    await screenshot(page, "disk-usage-nested.png");
    await confirm.getByRole("button", { name: "Cancel" }).click();
    await confirm.waitFor({ state: "hidden" });
  }
  await page.getByRole("button", { name: "Clear", exact: true }).click();
  await library.getByRole("button", { name: "Collapse" }).click();
}

async function checkHistory(page) {
  await page.getByRole("button", { name: "Scan History", exact: true }).click();
  const rows = page.getByRole("group", { name: "/Users/sam" }).locator('[role="button"][aria-pressed]');
  await rows.first().waitFor();
  check("history lists the saved scans of the sample folder", (await rows.count()) === 2);
  const dates = await rows.evaluateAll((all) =>
    all.map((row) => {
      const date = row.firstElementChild;
      return { lines: date.getBoundingClientRect().height / parseFloat(getComputedStyle(date).lineHeight), overflow: row.scrollWidth > row.clientWidth };
    }),
  );
  check("history dates stay on one line", dates.every((d) => d.lines < 1.5 && !d.overflow), JSON.stringify(dates));
  await page.mouse.move(1, 1);
  await rows.nth(0).focus();
  await page.keyboard.press("Tab");
  await settle(page);
  const look = await page.evaluate(() => ({
    focused: document.activeElement.getAttribute("aria-label"),
    opacity: getComputedStyle(document.activeElement).opacity,
  }));
  check(
    "the history delete button shows when the keyboard reaches it",
    look.focused === "Delete this history entry" && look.opacity === "1",
    JSON.stringify(look),
  );
  await rows.nth(0).click();
  await rows.nth(1).click();
  const changes = page.getByRole("list", { name: "Changed folders" });
  await changes.waitFor();
  check("two picked scans show their comparison", await changes.getByText("(whole folder)").isVisible());
  await checkNoUnnamedImages(page, "Scan History");
  await screenshot(page, "history.png");
}

async function checkDuplicates(page) {
  await page.getByRole("button", { name: "Duplicates", exact: true }).click();
  await page.getByRole("button", { name: "Scan home folder" }).click();
  const searching = await page.getByRole("progressbar", { name: "Finding duplicates" }).isVisible();
  check("a duplicate search shows its progress", searching);
  await page.getByText(/^\d+ groups? ·/).waitFor();
  await page.getByRole("button", { name: "Keep oldest" }).click();
  await page.getByRole("button", { name: /^Delete \d+ selected$/ }).click();
  const confirm = page.getByRole("alertdialog", { name: /duplicate copies\?$/ });
  await confirm.waitFor();
  check("the duplicate delete names the Trash", (await confirm.textContent()).includes("(not moved to the Trash)"));
  await checkNoUnnamedImages(page, "Duplicates");
  await screenshot(page, "duplicates-confirm.png");
  await confirm.getByRole("button", { name: "Delete permanently" }).click();
  const emptied = await page.getByText("No duplicates found.").waitFor().then(() => true, () => false);
  check("deleting duplicates shows the updated result", emptied);
}

async function checkUninstaller(page) {
  await page.getByRole("button", { name: "Uninstaller", exact: true }).click();
  const search = page.getByRole("textbox", { name: "Search apps" });
  await page.getByText("Slack", { exact: true }).waitFor();
  await search.fill("spot");
  check("the app search filters the list", !(await page.getByText("Slack", { exact: true }).isVisible()));
  await search.fill("");
  await page.getByText("Slack", { exact: true }).click();
  await page.getByRole("button", { name: "Remove…" }).click();
  const confirm = page.getByRole("alertdialog", { name: "Remove Slack?" });
  await confirm.waitFor();
  await screenshot(page, "uninstaller-confirm.png");
  await checkNoUnnamedImages(page, "the Uninstaller");
  await confirm.getByRole("button", { name: "Remove permanently" }).click();
  const done = await page.getByText(/^Removed Slack · freed /).waitFor().then(() => true, () => false);
  check("removing an app reports what was freed", done);
  check("the removal panel closes", await page.getByText("Select an app to see what will be removed.").isVisible());

  await page.getByRole("button", { name: "Settings", exact: true }).click();
  check("settings shows the program and rules versions", await page.getByText("Halvex 0.1.0").isVisible() && await page.getByText("Built-in rules v1").isVisible());
  await checkNoUnnamedImages(page, "Settings");
}

/** Figures (tabular text) of the main area drawn over more than one line. */
const wrappedFigures = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".tabular")]
      .filter((el) => !el.closest("nav") && el.getClientRects().length > 0)
      .filter((el) => {
        const style = getComputedStyle(el);
        const line = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.2;
        return el.getClientRects().length > 1 || el.getBoundingClientRect().height > line * 1.5;
      })
      .map((el) => el.textContent),
  );

/**
 * The smallest window: tree names keep at least 12 characters beside their marks (checks/look.mjs
 * sees the marks); paths keep their last name; the app list shows whole names while no app is
 * chosen.
 */
async function checkSmallestWindow(page, size) {
  const projects = page.getByRole("treeitem").filter({ has: page.locator('[title$="/Projects"]') });
  await projects.getByRole("button", { name: "Expand" }).click();
  await page.getByRole("treeitem").filter({ hasText: "rust-embedded-workspace" }).waitFor();
  const rows = await page.evaluate(() =>
    [...document.querySelectorAll('[role="treeitem"]')].map((row) => {
      const name = row.querySelector("span.selectable[title]");
      const cut = name.scrollWidth > name.clientWidth + 1;
      const shown = cut ? Math.floor((name.textContent.length * name.clientWidth) / name.scrollWidth) : name.textContent.length;
      return { name: name.textContent, cut, shown };
    }),
  );
  const short = rows.filter((r) => r.cut && r.shown < 12);
  check(`tree names keep 12 characters at ${size}`, short.length === 0, JSON.stringify(short));
  checkNone(`figures stay on one line in Disk Usage at ${size}`, await wrappedFigures(page));
  await page.screenshot({ path: join(OUT, `small-tree-${size.replace(/[× ]/g, "-")}.png`) });
  await projects.getByRole("button", { name: "Collapse" }).click();

  await compareTwoScans(page);
  const changes = '[aria-label="Changed folders"] li [title]';
  checkNone(`history paths keep their last names at ${size}`, await cutPathNames(page, changes));
  checkNone(`figures stay on one line in Scan History at ${size}`, await wrappedFigures(page));

  await page.getByRole("button", { name: "Duplicates", exact: true }).click();
  await page.getByRole("button", { name: "Scan home folder" }).click();
  await page.getByText(/^\d+ groups? ·/).waitFor();
  // Copies whose names part cut their names' shared middle instead (checks/layout.mjs).
  const copies = 'li [title^="/Users/"]:not([data-name-parts])';
  checkNone(`duplicate paths keep their file names at ${size}`, await cutPathNames(page, copies));

  await page.getByRole("button", { name: "Uninstaller", exact: true }).click();
  await page.getByText("Slack", { exact: true }).waitFor();
  const cutApps = await page.evaluate(() =>
    [...document.querySelectorAll("button[aria-pressed] .truncate")].filter((el) => el.scrollWidth > el.clientWidth + 1).map((el) => el.textContent),
  );
  check(`app names and versions show whole while no app is chosen at ${size}`, cutApps.length === 0, cutApps.join(" | "));
  await page.getByRole("button", { name: "Disk Usage", exact: true }).click();
}

/**
 * From the smallest window up, in both themes: the tree shows its rows with every control of the
 * Disk Usage view in reach, and unticked checkboxes stand out in the tree, the duplicate cards and
 * the app removal panel.
 */
async function checkWindowSizes(browser, url, scheme) {
  for (const [width, height] of WINDOW_SIZES) {
    const size = `${width}×${height} ${scheme}`;
    const context = await browser.newContext({ colorScheme: scheme, viewport: { width, height } });
    const page = await context.newPage();
    await page.goto(url);
    // Each step waits for the page to come to rest, however long the machine takes, so that the
    // controls looked for next are there at once.
    await settle(page);
    await page.getByRole("button", { name: "Scan my home folder" }).click();
    await settle(page);
    const tree = page.getByRole("tree", { name: "Folders" });
    await tree.waitFor({ state: "attached" });
    const library = page.getByRole("treeitem").filter({ has: page.locator('[title$="/Library"]') });
    await library.getByRole("button", { name: "Expand" }).click();
    await settle(page);
    await page.getByRole("treeitem").filter({ hasText: "Caches" }).first().waitFor({ state: "attached" });
    // Without scrolling anything: the summary gives way to the tree, which is the one scroll area.
    const scrolling = await scrollingAroundTree(page);
    check(`the view around the tree does not scroll at ${size}`, scrolling.length === 0, scrolling.join(" | "));
    const rows = await visibleTreeRows(page);
    check(`the tree shows ${MIN_TREE_ROWS} rows at ${size}`, rows >= MIN_TREE_ROWS, String(rows));
    checkNone(`figures stay on one line at ${size}`, await wrappedFigures(page));
    if (width === 960) await checkSmallestWindow(page, size);

    const controls = [
      ["Rescan", page.getByRole("button", { name: "Rescan" })],
      ["Close", page.getByRole("button", { name: "Close", exact: true })],
      ["a largest folder", page.getByRole("button", { name: /Pictures\/\s*Photos Library/ })],
      ["sort by name", page.getByRole("radio", { name: "Name" }).or(page.getByRole("button", { name: "Name" }))],
      ["a row's menu", page.getByRole("button", { name: "Actions for .Trash" })],
      ["a row's checkbox", page.locator('[role="tree"] [data-slot="checkbox-control"]').first()],
    ];
    // A small window's summary strip lists the largest folders under its details.
    const details = page.getByRole("button", { name: "Details" });
    const strip = (await details.count()) > 0;
    check(`the summary is a strip exactly below 1100×760 at ${size}`, strip === (width < 1100 || height < 760));
    for (const [name, control] of controls) {
      if (strip && name === "a largest folder") await details.click();
      check(`${name} can be reached at ${size}`, await reachable(page, control));
      // The details are a layer over the page, which Escape closes.
      if (strip && name === "a largest folder") await page.keyboard.press("Escape");
    }
    await page.locator('[role="tree"] [data-slot="checkbox-control"]').first().click();
    check(`"Delete selected" can be reached at ${size}`, await reachable(page, page.getByRole("button", { name: "Delete selected" })));
    await page.getByRole("button", { name: "Clear", exact: true }).click();
    await page.getByRole("button", { name: "Settings", exact: true }).click();
    check(`the about card can be reached at ${size}`, await reachable(page, page.getByText(/^Built-in rules v/)));
    await page.getByRole("button", { name: "Disk Usage", exact: true }).click();
    await tree.scrollIntoViewIfNeeded();
    await settle(page);
    await page.screenshot({ path: join(OUT, `window-${scheme}-${width}x${height}.png`) });

    if (width === 1280) {
      const inTree = await edgeContrast(page, page.locator('[role="tree"] [data-slot="checkbox-control"]').first());
      check(`an unticked box in the tree stands out (${scheme})`, inTree >= MIN_EDGE_CONTRAST, inTree.toFixed(2));

      await page.getByRole("button", { name: "Duplicates", exact: true }).click();
      await page.getByRole("button", { name: "Scan home folder" }).click();
      await settle(page);
      await page.getByText(/^\d+ groups? ·/).waitFor();
      const copy = page.locator('.checkbox:not([data-disabled="true"]) [data-slot="checkbox-control"]').first();
      const inCard = await edgeContrast(page, copy);
      check(`an unticked box in a duplicate card stands out (${scheme})`, inCard >= MIN_EDGE_CONTRAST, inCard.toFixed(2));
      await page.screenshot({ path: join(OUT, `duplicates-${scheme}.png`) });

      await page.getByRole("button", { name: "Uninstaller", exact: true }).click();
      await settle(page);
      await page.getByText("Slack", { exact: true }).click();
      await page.getByText("The app itself").click();
      const appLine = page.locator('[data-slot="checkbox-control"]').first();
      const onShade = await edgeContrast(page, appLine);
      check(`an unticked box on the app line stands out (${scheme})`, onShade >= MIN_EDGE_CONTRAST, onShade.toFixed(2));
      await page.screenshot({ path: join(OUT, `uninstaller-${scheme}.png`) });
    }
    await context.close();
  }
}

/**
 * The start screen in the page's HTML, drawn before the interface's code runs, against the one
 * the interface draws once it has taken over, pixel for pixel, in both themes. A host bridge
 * that answers as the program on Linux does stands in for the sample (which says macOS).
 */
async function checkStartScreenHandover(browser, url, scheme) {
  const shot = async (withInterface) => {
    const context = await browser.newContext({ colorScheme: "light", viewport: { width: 1280, height: 820 } });
    await context.addInitScript((theme) => {
      localStorage.setItem("heroui-theme", theme);
      const callbacks = new Map();
      let next = 1;
      const info = { version: "0.1.0", platform: "linux", homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile: "/home/me/.config/com.halvex.app/halvex.db" };
      window.__HALVEX__ = {
        invoke: async (cmd) => (cmd === "app_info" ? info : null),
        transformCallback: (fn) => (callbacks.set(next, fn), next++),
        unregisterCallback: (id) => callbacks.delete(id),
        runCallback: (id, payload) => callbacks.get(id)?.(payload),
        callbacks,
        metadata: { currentWindow: { label: "main" }, currentWebview: { windowLabel: "main", label: "main" } },
      };
    }, scheme);
    const page = await context.newPage();
    if (!withInterface) await page.route(/\/assets\/index-[^/]*\.js$/, (route) => route.abort());
    await page.goto(url);
    const mounted = () => Object.keys(document.querySelector("#root > *") ?? {}).some((k) => k.startsWith("__reactFiber"));
    if (withInterface) await page.waitForFunction(mounted);
    await settle(page);
    const picture = await page.screenshot({ path: join(OUT, `start-${withInterface ? "interface" : "html"}-${scheme}.png`) });
    const byReact = await page.evaluate(mounted);
    await context.close();
    return { picture, byReact };
  };
  const html = await shot(false);
  const app = await shot(true);
  check(`${scheme}: the page's own start screen shows without the interface's code`, !html.byReact && app.byReact);
  check(`${scheme}: the start screen looks the same once the interface has taken it over`, html.picture.equals(app.picture), `see start-*-${scheme}.png in ${OUT}`);
}

async function checkTheme(page) {
  let state = await root(page);
  check("first start follows the light system", state.className === "light" && state.dataTheme === "light", JSON.stringify(state));
  check("light accent", LIGHT_ACCENTS.includes(state.accent), state.accent);
  await screenshot(page, "shell-light.png");

  await page.getByRole("button", { name: "Settings", exact: true }).click();
  await page.getByRole("radio", { name: "Dark" }).or(page.getByRole("button", { name: "Dark" })).click();
  state = await root(page);
  check("choosing Dark turns the page dark at once", state.className === "dark" && state.dataTheme === "dark", JSON.stringify(state));
  check("dark accent", DARK_ACCENTS.includes(state.accent), state.accent);
  check("the choice is stored", state.stored === "dark", String(state.stored));

  await page.reload();
  await page.getByRole("navigation", { name: "Main" }).waitFor();
  state = await root(page);
  check("dark survives a reload", state.className === "dark" && state.stored === "dark", JSON.stringify(state));
  await screenshot(page, "shell-dark.png");

  await page.getByRole("button", { name: "Settings", exact: true }).click();
  const darkSelected = await page.locator('[data-selected="true"]').allTextContents();
  check("Settings shows Dark selected after the reload", darkSelected.join() === "Dark", darkSelected.join());
  await screenshot(page, "settings-dark.png");

  await page.getByRole("radio", { name: "System" }).or(page.getByRole("button", { name: "System" })).click();
  state = await root(page);
  check("System follows the light system again", state.className === "light" && state.stored === "system", JSON.stringify(state));
  await page.emulateMedia({ colorScheme: "dark" });
  await page.waitForFunction(() => document.documentElement.classList.contains("dark"), null, { timeout: 2000 }).catch(() => {});
  state = await root(page);
  check("System follows a change of the system setting", state.className === "dark", JSON.stringify(state));
}

async function main() {
  await mkdir(OUT, { recursive: true });
  const server = await serve(new URL("../dist", import.meta.url).pathname);
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  try {
    const context = await browser.newContext({ colorScheme: "light", viewport: { width: 1280, height: 820 } });
    const page = await context.newPage();
    const pageErrors = [];
    page.on("pageerror", (e) => pageErrors.push(e.message));
    page.on("console", (m) => m.type() === "error" && pageErrors.push(m.text()));

    await page.goto(server.url);
    await checkShell(page);
    await checkNavigation(page);
    await checkDiskUsage(page);
    await checkHistory(page);
    await checkDuplicates(page);
    await checkUninstaller(page);
    await checkTheme(page);

    await page.goto(`${server.url}some/deep/path`);
    const started = await page
      .getByRole("navigation", { name: "Main" })
      .waitFor({ timeout: 10_000 })
      .then(() => true, () => false);
    check("a path that names no file serves the start page", started);
    check("no errors on the page", pageErrors.length === 0, pageErrors.join(" | "));

    await checkStartScreenHandover(browser, server.url, "light");
    await checkStartScreenHandover(browser, server.url, "dark");
    await checkWindowSizes(browser, server.url, "light");
    await checkWindowSizes(browser, server.url, "dark");
    await checkLook(browser, server.url, { check, checkNone, out: OUT });
    await checkLinuxUninstaller(browser, server.url, { check, checkNone, out: OUT });
    // Focus, failures and fresh views, walked by keyboard at the smallest and the default window.
    for (const [width, height, scheme] of [[960, 620, "light"], [1280, 820, "dark"]]) {
      await checkStates(browser, server.url, { check, out: OUT, width, height, scheme });
    }
    // Copies told apart, an incomplete search and the Safe delete's figures, in true words.
    await checkWords(browser, server.url, { check, out: OUT });
    // Failures said where the user acted, in words, until seen.
    await checkFailures(browser, server.url, { check, out: OUT });
    // History's and the Uninstaller's failures in their own views; a running Safe delete's progress.
    await checkInPlace(browser, server.url, { check, out: OUT });
    // Copies told apart by their names, focus in a running delete, notices, focus rings, cut texts.
    await checkLayout(browser, server.url, { check, checkNone, out: OUT });
    // Notices and lasting lines leave the user's place, the header and the tree's rows in view.
    await checkRoom(browser, server.url, { check, out: OUT });
  } finally {
    await browser.close();
    await server.close();
  }

  for (const failure of failures) console.error(`FAIL ${failure}`);
  console.log(`browser test: screenshots in ${OUT}`);
  console.log(`browser: ${passed} passed, ${failures.length} failed`);
  process.exitCode = failures.length === 0 ? 0 : 1;
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
