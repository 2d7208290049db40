// What the window says must be true and readable, at the smallest and the default window in both
// themes: copies of one file that differ only in an early folder are told apart by what is drawn
// of their paths, and the keyboard reaches each whole path; a duplicate search that could not read
// every folder says it is incomplete; a Safe delete speaks of the space it is to free before it
// runs and counts what it left as the failures dialog lists it.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { inEachWindow, settle } from "./page.mjs";

const HOME = "/Users/sam";
const PATIENCE = 15_000;
const BACKUP_B = `${HOME}/Backups/Backup from the old laptop B/Photos/Summer holidays/2019 - trip to the cabins with grandma 2019/Day 3 - the lake/IMG_7001.jpg`;

/** `drawnText(path)`: the text a path element draws, as laid out (see drawn-text.js). */
const DRAWN_TEXT = await readFile(new URL("./drawn-text.js", import.meta.url), "utf8");

/** Groups whose copies draw the same text: [group's first path, drawn text]. */
const alikeCopies = (page) =>
  page.evaluate((source) => {
    const drawn = new Function(`${source}\nreturn drawnText;`)();
    const found = [];
    for (const card of document.querySelectorAll("ul")) {
      const texts = [...card.querySelectorAll(":scope > li [data-path]")].map(drawn);
      if (new Set(texts).size < texts.length) found.push(`${texts[0]} (${texts.length} copies)`);
    }
    return found;
  }, DRAWN_TEXT);

/** Where focus is, and whether that element draws its whole text inside the window. */
const focusedPath = (page) =>
  page.evaluate((source) => {
    const drawn = new Function(`${source}\nreturn drawnText;`)();
    const el = document.activeElement;
    const box = el.getBoundingClientRect();
    return {
      path: el.dataset?.path ?? null,
      text: el.textContent,
      whole: drawn(el) === el.textContent,
      inWindow: box.top >= 0 && box.bottom <= window.innerHeight && box.left >= 0 && box.right <= window.innerWidth,
    };
  }, DRAWN_TEXT);

async function picture(page, out, name) {
  await settle(page);
  await page.screenshot({ path: join(out, name) });
}

async function copiesToldApart(page, check, out, at) {
  await page.getByRole("button", { name: "Duplicates", exact: true }).click();
  await page.getByRole("button", { name: "Scan home folder" }).click();
  await page.getByText(/^\d+ groups? ·/).waitFor({ timeout: PATIENCE });
  await page.mouse.move(1, 1);
  await picture(page, out, `words-dupes-${at}.png`);
  const alike = await alikeCopies(page);
  check(`every copy draws what tells it from the others of its group at ${at}`, alike.length === 0, alike.join(" | "));

  // From the copy's checkbox, Tab reaches its path, which then shows whole.
  await page.getByRole("checkbox", { name: `Delete ${BACKUP_B}` }).focus();
  await page.keyboard.press("Tab");
  await settle(page);
  const focused = await focusedPath(page);
  const shown = `${HOME}/${focused.text}` === BACKUP_B;
  check(
    `the keyboard reaches a copy's whole path at ${at}`,
    focused.path === BACKUP_B && shown && focused.whole && focused.inWindow,
    JSON.stringify(focused),
  );
  await picture(page, out, `words-dupes-focused-path-${at}.png`);
}

async function incompleteSearch(page, check, out, at) {
  // The sample's Library holds two folders it cannot read, and no duplicates.
  await page.evaluate((path) => window.__HALVEX_MOCK__.pickNext(path), `${HOME}/Library`);
  await page.getByRole("button", { name: "Choose folder…" }).click();
  await page.getByText(/^0 groups ·/).waitFor({ timeout: PATIENCE });
  const said = await page.locator("main").innerText();
  check(
    `a search that could not read every folder says it is incomplete at ${at}`,
    said.includes("No duplicates among the files that could be read.") &&
      said.includes("The search is incomplete: 2 folders could not be read") &&
      !said.includes("No duplicates found."),
    said,
  );
  await picture(page, out, `words-dupes-incomplete-${at}.png`);
}

async function safeDelete(page, check, out, at) {
  await page.getByRole("button", { name: "Disk Usage", exact: true }).click();
  await page.getByRole("button", { name: "Scan my home folder" }).click();
  const row = (title) => page.getByRole("treeitem").filter({ has: page.locator(`[title="${HOME}/${title}"]`) });
  await row("Projects").getByRole("button", { name: "Expand" }).click();
  await row("Projects/website").getByRole("button", { name: "Expand" }).click();
  await row("Projects/website/node_modules").locator('[data-slot="checkbox-control"]').click();
  await page.getByRole("button", { name: "Delete selected" }).click();
  const confirm = page.getByRole("alertdialog", { name: "Permanently delete 1 folder?" });
  await confirm.waitFor();
  await picture(page, out, `words-safe-delete-${at}.png`);
  const before = await confirm.innerText();
  check(
    `the Safe delete speaks of the space to free and of what it skips here at ${at}`,
    before.includes("Space to free") && !before.includes("Space freed") && before.includes("Items you have no permission to delete are skipped"),
    before,
  );
  await confirm.getByRole("button", { name: "Delete permanently" }).click();
  const failures = page.getByRole("alertdialog", { name: "1 item could not be deleted; 2 folders kept" });
  const counted = await failures.waitFor({ timeout: PATIENCE }).then(() => true, () => false);
  check(`a file left in place and its two folders are counted as listed at ${at}`, counted);
  const toast = await page.getByText("Freed 0 B; 1 item skipped, 2 folders kept").count();
  check(`the toast counts what was left as the list does at ${at}`, toast > 0);
  await picture(page, out, `words-failures-${at}.png`);
  if (counted) await failures.getByRole("button", { name: "OK" }).click();
}

/** The walk in a fresh page of each window size and theme. */
export async function checkWords(browser, url, { check, out }) {
  await inEachWindow(browser, url, async (page, at) => {
    await copiesToldApart(page, check, out, at);
    await incompleteSearch(page, check, out, at);
    await safeDelete(page, check, out, at);
  });
}
