// What the user works on keeps its place while notices and lasting lines come: the same notice
// shows once; the focused control and the row acted on stay in the window; the Disk Usage header
// stays in view when the tree takes focus; the tree keeps most of its rows; the summary's
// details stay inside the window and scroll. At the smallest and the default window, both themes.
import { join } from "node:path";
import { inEachWindow, settle } from "./page.mjs";

const PATIENCE = 15_000;
const READ_ONLY = "database error: attempt to write a readonly database";
/** Rows the tree keeps with the unsaved line and a notice shown: at 1280×820, and at 960×620. */
const ROWS_KEPT = { 1280: 8, 960: 5 };

const mock = (page) => ({
  failNext: (command, message) => page.evaluate(([c, m]) => window.__HALVEX_MOCK__.failNext(c, m), [command, message]),
  unsavedNext: (reason) => page.evaluate((r) => window.__HALVEX_MOCK__.unsavedNext(r), reason),
});

/** Rows the tree's row area has room for inside the window, however many folders there are. */
const treeRoom = (page) =>
  page.evaluate(() => {
    const area = document.querySelector('[role="tree"]').getBoundingClientRect();
    return Math.floor((Math.min(area.bottom, innerHeight) - Math.max(area.top, 0)) / 36);
  });

/** Whether the element lies wholly inside the window, as drawn now. */
const inWindow = (locator) =>
  locator.evaluate((el) => {
    const box = el.getBoundingClientRect();
    return box.top >= -0.5 && box.left >= -0.5 && box.bottom <= window.innerHeight + 0.5 && box.right <= window.innerWidth + 0.5;
  });

/** The focused element, and whether it (or the row it names as active) lies inside the window. */
const focusInWindow = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    const item = el.getAttribute("aria-activedescendant");
    const target = (item && document.getElementById(item)) || el;
    const box = target.getBoundingClientRect();
    const row = target.closest('[role="treeitem"]')?.getBoundingClientRect() ?? box;
    const inside = (b) => b.top >= -0.5 && b.bottom <= innerHeight + 0.5;
    return { name: el.getAttribute("aria-label") || el.textContent.trim().slice(0, 40), ok: el !== document.body && inside(box) && inside(row) };
  });

const shownNotices = (page) =>
  page.evaluate(() => [...document.querySelectorAll('[data-slot="toast"]:not([data-exiting="true"])')].map((n) => n.textContent.trim()));

/** A notice must not close by its own timer meanwhile: a hidden page holds it. */
const holdNotices = (page, hold) =>
  page.evaluate((hold) => {
    if (hold) Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
    else delete document.hidden;
    document.dispatchEvent(new Event("visibilitychange"));
  }, hold);

/** Space thrice on the last copy of a group of two: one notice, and the copy's box in view. */
async function refusedTicks(page, check, out, at) {
  await page.getByRole("button", { name: "Duplicates", exact: true }).click();
  await page.getByRole("button", { name: "Scan home folder" }).click();
  await page.getByText(/^\d+ groups? ·/).waitFor({ timeout: PATIENCE });
  const card = page
    .locator("ul")
    .filter({ has: page.getByRole("checkbox") })
    .filter({ hasNot: page.locator('.checkbox[data-disabled="true"]') })
    .last();
  const boxes = card.getByRole("checkbox");
  await boxes.first().focus();
  await page.keyboard.press("Space");
  await boxes.last().focus();
  for (let i = 0; i < 3; i++) await page.keyboard.press("Space");
  await settle(page);
  const notices = await shownNotices(page);
  check(`three refused ticks show one notice at ${at}`, notices.length === 1 && notices[0] === "At least one copy must be kept.", JSON.stringify(notices));
  const focus = await focusInWindow(page);
  check(`the refused copy's box stays in view at ${at}`, focus.ok && focus.name.startsWith("Delete "), JSON.stringify(focus));
  await page.screenshot({ path: join(out, `room-refused-ticks-${at}.png`) });
  await page.keyboard.press("Escape");
}

/** A refused mark chosen from the menu of the lowest row in view: the line, the row and its button all in view. */
async function refusedMark(page, check, out, at) {
  const tree = page.getByRole("tree", { name: "Folders" });
  const lowest = await page.evaluate(() => {
    const area = document.querySelector('[role="tree"]').getBoundingClientRect();
    const bottom = Math.min(area.bottom, innerHeight);
    const rows = [...document.querySelectorAll('[role="treeitem"]')].filter((r) => r.getBoundingClientRect().bottom <= bottom + 0.5);
    return rows.at(-1).querySelector('button[aria-label^="Actions for "]').getAttribute("aria-label");
  });
  await mock(page).failNext("set_mark", READ_ONLY);
  await page.getByRole("button", { name: lowest }).focus();
  await page.keyboard.press("Enter");
  const item = page.getByRole("menuitem", { name: "Mark as Critical" });
  await item.waitFor();
  await item.focus();
  await page.keyboard.press("Enter");
  const line = page.getByRole("alert").filter({ hasText: "was not marked Critical" });
  await line.waitFor({ timeout: PATIENCE });
  await settle(page);
  const focus = await focusInWindow(page);
  check(`a refused mark leaves the row and "${lowest}" in view at ${at}`, focus.ok && focus.name === lowest, JSON.stringify(focus));
  check(`a refused mark's line is in view at ${at}`, await inWindow(line));
  await page.screenshot({ path: join(out, `room-refused-mark-${at}.png`) });
  await line.getByRole("button", { name: "Dismiss" }).click();
  await line.waitFor({ state: "detached" });
  await tree.focus();
}

/** Counts as a large scan has them, standing in for the sample's in every summary the page gets. */
async function largeCounts(page) {
  await page.evaluate(() => {
    const bridge = window.__HALVEX__;
    const invoke = bridge.invoke.bind(bridge);
    const large = (summary) => ({ ...summary, totalFiles: 65_207, totalDirs: 13_727, scanMs: 83_400 });
    bridge.invoke = async (command, args, options) => {
      const answer = await invoke(command, args, options);
      if (command === "start_scan" || command === "get_summary") return large(answer);
      if (answer && typeof answer === "object" && answer.summary) return { ...answer, summary: large(answer.summary) };
      return answer;
    };
  });
}

function checkStripWhole(check, at, cut) {
  check(`the summary strip's first line cuts none of its texts, its counts among them, at ${at}`, cut.length === 0, cut.join(" | "));
}

/** Texts of the summary strip's first line (the total and its counts) drawn cut; none when the full summary shows. */
const cutInStrip = (page) =>
  page.evaluate(() => {
    const details = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Details");
    const strip = details?.closest("section");
    if (!strip) return [];
    return [...strip.querySelector("span.text-xl").parentElement.querySelectorAll("span")]
      .filter((el) => el.scrollWidth > el.clientWidth + 1 && el.textContent.trim() !== "")
      .map((el) => el.textContent.trim());
  });

export async function checkRoom(browser, url, { check, out }) {
  await inEachWindow(browser, url, async (page, at) => {
    const width = Number(at.split("x")[0]);
    await holdNotices(page, true);
    await refusedTicks(page, check, out, at);

    // A scan that was not saved, with its line, and a notice beneath the view.
    await page.getByRole("button", { name: "Disk Usage", exact: true }).click();
    await mock(page).unsavedNext(READ_ONLY);
    await largeCounts(page);
    await page.getByRole("button", { name: "Scan my home folder" }).click();
    const tree = page.getByRole("tree", { name: "Folders" });
    await tree.waitFor({ timeout: PATIENCE });
    const unsaved = page.getByRole("status").filter({ hasText: "This scan was not saved" });
    await unsaved.waitFor();
    await page.getByRole("treeitem").first().waitFor();
    await settle(page);
    // The line shows from its first words, below the header: the view is not scrolled to the tree's foot.
    const lineTop = await unsaved.evaluate((el) => {
      const column = el.parentElement;
      return { line: el.getBoundingClientRect().top, column: column.getBoundingClientRect().top, scrolled: column.scrollTop };
    });
    check(`the unsaved line shows from its first line after the scan at ${at}`, lineTop.line >= lineTop.column - 0.5, JSON.stringify(lineTop));
    checkStripWhole(check, at, await cutInStrip(page));

    // The details stay inside the window, and what does not fit scrolls within them.
    const details = page.getByRole("button", { name: "Details" });
    if ((await details.count()) > 0) {
      // From the top of the view, where the strip lies lowest, by the keyboard.
      await details.evaluate((button) => {
        for (let el = button.parentElement; el; el = el.parentElement) el.scrollTop = 0;
        button.focus({ preventScroll: true });
      });
      await page.keyboard.press("Enter");
      const layer = page.getByRole("dialog", { name: "Scan details" });
      await layer.waitFor();
      await settle(page);
      const inside = await layer.evaluate((el) => {
        const box = (el.closest(".popover") ?? el).getBoundingClientRect();
        return box.top >= -0.5 && box.bottom <= innerHeight + 0.5;
      });
      check(`the summary's details lie inside the window at ${at}`, inside);
      const last = layer.getByRole("listitem").last();
      await last.scrollIntoViewIfNeeded();
      check(`the last largest folder can be scrolled to in the details at ${at}`, await inWindow(last));
      await page.screenshot({ path: join(out, `room-details-${at}.png`) });
      await page.keyboard.press("Escape");
      await layer.waitFor({ state: "detached" });
    }

    await tree.focus();
    await page.keyboard.press("ArrowDown");
    await refusedMark(page, check, out, at);

    // A notice beneath the view (a delete's), with the unsaved line above the summary.
    await page.locator('[role="tree"] [data-slot="checkbox-control"]').first().click();
    await page.getByRole("button", { name: "Delete selected" }).click();
    const confirm = page.getByRole("alertdialog", { name: /^Permanently delete/ });
    await confirm.getByRole("button", { name: "Delete permanently" }).click();
    await confirm.waitFor({ state: "detached", timeout: PATIENCE });
    await page.locator('[data-slot="toast"]', { hasText: /^Freed / }).waitFor({ timeout: PATIENCE });
    await tree.focus();
    await settle(page);
    check(`the header stays in view as the tree takes focus at ${at}`, await inWindow(page.getByRole("button", { name: "Rescan" })));
    const rows = await treeRoom(page);
    check(`the tree keeps room for ${ROWS_KEPT[width]} rows beside the unsaved line and a notice at ${at}`, rows >= ROWS_KEPT[width], String(rows));
    await page.screenshot({ path: join(out, `room-unsaved-notice-${at}.png`) });
    await holdNotices(page, false);
  });
}
