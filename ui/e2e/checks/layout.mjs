// Where things lie and where focus goes, at the smallest and the default window in both themes:
// copies whose names part near their end show what differs and their extension; a running
// Safe delete keeps focus on its Stop; a notice lies over no control and Escape dismisses it;
// every focus ring stands out 3:1 from what it is drawn on; every cut text can be read whole,
// by its tooltip and from the keyboard.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { contrastFailures } from "./contrast.mjs";
import { settle } from "./page.mjs";

const PATIENCE = 15_000;
/** Non-text contrast a focus ring needs against what it is drawn on (WCAG 1.4.11). */
const MIN_RING_CONTRAST = 3;

/** The plain page scripts shared with the real-window test. */
const SCRIPTS = Object.fromEntries(
  await Promise.all(
    ["covered-controls.js", "busy-focus.js", "ring-contrast.js", "drawn-text.js"].map(async (name) => [
      name,
      await readFile(new URL(`./${name}`, import.meta.url), "utf8"),
    ]),
  ),
);

/** Runs `call` (an expression, or a promise of its answer) after the named script in the page. */
const run = (page, name, call, arg = null) =>
  page.evaluate(({ source, call, arg }) => new Function("arg", `${source}\nreturn ${call};`)(arg), {
    source: SCRIPTS[name],
    call,
    arg,
  });

/** A notice must not close by its own timer while Escape is tried: a hidden page holds it. */
const holdNotices = (page, hold) =>
  page.evaluate((hold) => {
    if (hold) Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
    else delete document.hidden;
    document.dispatchEvent(new Event("visibilitychange"));
  }, hold);

async function picture(page, out, name) {
  await settle(page);
  await page.screenshot({ path: join(out, name) });
}

/** Item by item: the delete's focus while it runs, then the notice it leaves. */
async function deleteAndNotice(page, { check, checkNone, out, at }) {
  await page.getByRole("button", { name: "Scan my home folder" }).click();
  await page.getByRole("tree", { name: "Folders" }).waitFor();
  await holdNotices(page, true);
  await page.locator('[role="tree"] [data-slot="checkbox-control"]').first().click();
  await page.getByRole("button", { name: "Delete selected" }).click();
  const confirm = page.getByRole("alertdialog", { name: /^Permanently delete/ });
  await confirm.waitFor();
  await run(page, "busy-focus.js", "noteFocusWhileBusy()");
  // Cancel has the focus: Tab and Enter press the delete button.
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await confirm.waitFor({ state: "detached", timeout: PATIENCE });
  const notes = await page.evaluate(() => window.halvexBusyFocus);
  check(
    `focus sits on Stop while a Safe delete runs at ${at}`,
    notes.length > 0 && notes.at(-1) === "button Stop" && !notes.includes("body"),
    JSON.stringify(notes),
  );

  const notice = page.locator('[data-slot="toast"]', { hasText: /^Freed / });
  await notice.waitFor({ timeout: PATIENCE });
  await page.mouse.move(1, 1);
  await picture(page, out, `layout-notice-${at}.png`);
  checkNone(`a notice lies over no control at ${at}`, await run(page, "covered-controls.js", "coveredControls()"));
  checkNone(`text meets AA with a notice shown at ${at}`, await contrastFailures(page));
  await page.keyboard.press("Escape");
  const gone = await notice.waitFor({ state: "detached", timeout: 5000 }).then(() => true, () => false);
  check(`Escape dismisses the notice at ${at}`, gone);
  await holdNotices(page, false);
}

/**
 * The focus ring of the focused element, against the same window without it (ring-contrast.js).
 * Focus leaves the element for the second picture and comes back to it.
 */
async function focusRing(page) {
  const box = await page.evaluate(() => {
    const { left, top, right, bottom } = document.activeElement.getBoundingClientRect();
    return { left, top, right, bottom };
  });
  await settle(page);
  const focused = (await page.screenshot()).toString("base64");
  const element = await page.evaluateHandle(() => document.activeElement);
  await element.evaluate((el) => el.blur());
  await settle(page);
  const plain = (await page.screenshot()).toString("base64");
  await element.evaluate((el) => el.focus());
  return run(page, "ring-contrast.js", "new Promise((done) => ringContrast(arg.focused, arg.plain, arg.box, done))", {
    focused,
    plain,
    box,
  });
}

/** What has the focus, for a report. */
const focusedName = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return `${el.getAttribute("role") || el.tagName.toLowerCase()} ${(el.getAttribute("aria-label") || el.textContent || "").trim().slice(0, 40)}`;
  });

/** From the last entry of the sidebar, Tab through `count` controls of the view, ring by ring. */
async function faintRings(page, count) {
  await page.mouse.move(1, 1);
  await page.getByRole("button", { name: "Settings", exact: true }).focus();
  const faint = [];
  for (let i = 0; i < count; i++) {
    await page.keyboard.press("Tab");
    const name = await focusedName(page);
    if (name.startsWith("body") || name.startsWith("nav")) break;
    const contrast = await focusRing(page);
    if (contrast < MIN_RING_CONTRAST) faint.push(`${name}: ${contrast.toFixed(2)}`);
  }
  return faint;
}

async function focusRings(page, { check, checkNone, at }) {
  await page.getByRole("button", { name: "Duplicates", exact: true }).click();
  await page.mouse.move(1, 1);
  // The Min size field is the first control of the view.
  await page.getByRole("button", { name: "Settings", exact: true }).focus();
  await page.keyboard.press("Tab");
  const name = await focusedName(page);
  const minSize = await focusRing(page);
  check(`the Min size field's focus ring stands out at ${at}`, name.startsWith("select") && minSize >= MIN_RING_CONTRAST, `${name}: ${minSize}`);

  await page.getByRole("button", { name: "Scan home folder" }).click();
  await page.getByText(/^\d+ groups? ·/).waitFor({ timeout: PATIENCE });
  checkNone(`focus rings stand out in Duplicates at ${at}`, await faintRings(page, 14));
  await page.getByRole("button", { name: "Disk Usage", exact: true }).click();
  await page.getByRole("tree", { name: "Folders" }).waitFor();
  checkNone(`focus rings stand out in Disk Usage at ${at}`, await faintRings(page, 12));
  await page.getByRole("button", { name: "Uninstaller", exact: true }).click();
  await page.getByText("Slack", { exact: true }).click();
  checkNone(`focus rings stand out in the Uninstaller at ${at}`, await faintRings(page, 14));
}

/**
 * Texts of the main area drawn cut: each must carry its whole text as a tooltip (its own or its
 * nearest titled box's), and the keyboard must reach it (it, or the control it lies in), where
 * it then shows whole. Returns the texts that fail, and how many cut ones were met.
 */
async function unreadableCutTexts(page) {
  const cut = await page.evaluate(() => {
    const found = [];
    for (const el of document.querySelectorAll("main *")) {
      if (el.children.length > 0 && el.childElementCount === el.childNodes.length) continue;
      if (el.scrollWidth <= el.clientWidth + 1 || el.textContent.trim() === "" || getComputedStyle(el).overflowX === "visible") continue;
      const titled = el.closest("[title]");
      const reach = el.closest('[tabindex="0"], button, a[href], input, select');
      el.setAttribute("data-halvex-cut", String(found.length));
      found.push({ text: el.textContent, title: titled?.title ?? null, reachable: reach !== null });
    }
    return found;
  });
  const failing = [];
  for (const [i, text] of cut.entries()) {
    const holder = page.locator(`[data-halvex-cut="${i}"]`);
    const hasTitle = text.title !== null && text.title.includes(text.text.trim());
    let whole = false;
    if (text.reachable) {
      // Reached by Tab from the element before it, as the keyboard reaches it.
      const target = await holder.evaluateHandle((el) => el.closest('[tabindex="0"], button, a[href], input, select'));
      await target.evaluate((el) => el.focus());
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Tab");
      await settle(page);
      whole = await holder.evaluate((el) => {
        // A part drawn inline in the focused path has no box of its own: the path's box counts.
        const box = getComputedStyle(el).display === "inline" ? document.activeElement : el;
        return document.activeElement.contains(el) && box.scrollWidth <= box.clientWidth + 1;
      });
    }
    if (!hasTitle || !whole) failing.push(`${text.text} (tooltip: ${hasTitle}, whole from the keyboard: ${whole})`);
  }
  await page.evaluate(() => document.querySelectorAll("[data-halvex-cut]").forEach((el) => el.removeAttribute("data-halvex-cut")));
  return { failing, count: cut.length };
}

async function cutTexts(page, { check, checkNone, out, at }) {
  await page.getByRole("button", { name: "Uninstaller", exact: true }).click();
  await page.getByText("Slack", { exact: true }).click();
  await page.mouse.move(1, 1);
  const { failing, count } = await unreadableCutTexts(page);
  // The smallest window cuts the sample's leftover paths and app details, which this is about.
  if (at.startsWith("960")) check(`the Uninstaller cuts texts at ${at}`, count > 0, String(count));
  checkNone(`every cut text of the Uninstaller can be read whole at ${at}`, failing);
  checkNone(`text meets AA in the Uninstaller at ${at}`, await contrastFailures(page));
  await picture(page, out, `layout-uninstaller-${at}.png`);
}

/** Copies in one folder whose long names part near their end, and the card's size. */
async function copiesByName(page, { check, checkNone, out, at }) {
  await page.getByRole("button", { name: "Duplicates", exact: true }).click();
  await page.getByRole("button", { name: "Scan home folder" }).click();
  await page.getByText(/^\d+ groups? ·/).waitFor({ timeout: PATIENCE });
  await page.mouse.move(1, 1);
  const card = page.locator("ul", { has: page.locator('[data-path*="(copy A).jpg"]') });
  await card.scrollIntoViewIfNeeded();
  const drawn = await run(
    page,
    "drawn-text.js",
    "[...document.querySelectorAll('li [data-path*=\"(copy \"]')].map((el) => drawnText(el))",
  );
  const tells = drawn.length === 2 && ["A", "B"].every((copy, i) => drawn[i].endsWith(`(copy ${copy}).jpg`));
  check(`copies whose names part near their end show what differs and the extension at ${at}`, tells, JSON.stringify(drawn));
  // Every copy whose name parts from its group's: the part that differs (bold) and the name's
  // kept end (its last part) are drawn.
  const hidden = await run(
    page,
    "drawn-text.js",
    `[...document.querySelectorAll("li [data-name-parts]")].filter((el) => {
      const text = drawnText(el);
      const parts = el.querySelectorAll("span");
      const end = parts[parts.length - 1].textContent;
      const differing = [...el.querySelectorAll(".font-semibold")].at(-1)?.textContent ?? "";
      return !text.endsWith(end) || !text.includes(differing);
    }).map((el) => el.dataset.path)`,
  );
  checkNone(`copies whose names part show what differs and how they end at ${at}`, hidden);
  const sizes = await page.evaluate(() =>
    [...document.querySelectorAll("ul")]
      .map((list) => list.previousElementSibling?.lastElementChild)
      .filter((size) => size && size.scrollWidth > size.clientWidth + 1)
      .map((size) => size.textContent),
  );
  checkNone(`the cards show their sizes whole at ${at}`, sizes);
  checkNone(`text meets AA among copies told apart by name at ${at}`, await contrastFailures(page));
  await picture(page, out, `layout-copies-${at}.png`);
}

/** The walk in a fresh page of each window size and theme. */
export async function checkLayout(browser, url, { check, checkNone, out }) {
  for (const [width, height] of [[960, 620], [1280, 820]]) {
    for (const scheme of ["light", "dark"]) {
      const at = `${width}x${height}-${scheme}`;
      const context = await browser.newContext({ colorScheme: scheme, viewport: { width, height } });
      const page = await context.newPage();
      try {
        await page.goto(url);
        const info = { check, checkNone, out, at };
        await copiesByName(page, info);
        await page.getByRole("button", { name: "Disk Usage", exact: true }).click();
        await deleteAndNotice(page, info);
        await cutTexts(page, info);
        await focusRings(page, info);
      } finally {
        await context.close();
      }
    }
  }
}
