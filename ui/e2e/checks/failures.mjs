// A failure is said where the user acted, in words, and stays until seen: a mark the history
// file refuses and a folder no file manager could show are said at once above the folder rows
// (in view, readable in both themes, with the folder's path for the reveal), until dismissed,
// when focus goes back to the rows; a scan that could not be saved keeps its line in Disk Usage
// while it is loaded, and History's subtitle stays true. The sample back end refuses commands
// as the program's own does (see src/mock).
import { join } from "node:path";
import { contrastFailures } from "./contrast.mjs";
import { inEachWindow, settle } from "./page.mjs";

const HOME = "/Users/sam";
const PATIENCE = 15_000;
const READ_ONLY = "database error: attempt to write a readonly database";
const NO_FILE_MANAGER = "no file manager answered over D-Bus, and xdg-open was not found";

const mock = (page) => ({
  failNext: (command, message) => page.evaluate(([c, m]) => window.__HALVEX_MOCK__.failNext(c, m), [command, message]),
  unsavedNext: (reason) => page.evaluate((r) => window.__HALVEX_MOCK__.unsavedNext(r), reason),
});

/** Whether the element lies wholly inside the window, as drawn now. */
const inWindow = (locator) =>
  locator.evaluate((el) => {
    const box = el.getBoundingClientRect();
    return box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth;
  });

async function chooseFromRowMenu(page, folder, item) {
  await page.getByRole("button", { name: `Actions for ${folder}` }).click();
  await page.getByRole("menuitem", { name: item }).click();
}

/** A refused action on a folder row: said at once, in view and in words, until dismissed. */
async function saidAtTheRows(page, check, out, at, { name, folder, item, refusal, words, path }) {
  await mock(page).failNext(item === "Mark as Critical" ? "set_mark" : "reveal", refusal);
  await chooseFromRowMenu(page, folder, item);
  const alert = page.getByRole("alert").filter({ hasText: words });
  const said = await alert.waitFor({ timeout: PATIENCE }).then(() => true, () => false);
  check(`${name}: said at once in Disk Usage at ${at}`, said);
  if (!said) return;
  await settle(page);
  const text = await alert.innerText();
  check(`${name}: words come first, the system's text after at ${at}`, text.indexOf(words) < text.indexOf(refusal), text);
  if (path) check(`${name}: names the folder's path whole at ${at}`, text.includes(path), text);
  check(`${name}: in view at ${at}`, await inWindow(alert));
  const contrast = await contrastFailures(page);
  check(`${name}: readable (AA) at ${at}`, contrast.length === 0, contrast.join(" | "));
  await page.screenshot({ path: join(out, `failures-${item.replace(/ /g, "-").toLowerCase()}-${at}.png`) });

  // Other work on the tree does not take it away; Dismiss does, and focus goes to the rows.
  await page.getByRole("tree", { name: "Folders" }).press("ArrowDown");
  check(`${name}: stays until seen at ${at}`, await alert.isVisible());
  await alert.getByRole("button", { name: "Dismiss" }).click();
  await alert.waitFor({ state: "detached", timeout: PATIENCE });
  const focused = await page.evaluate(() => document.activeElement?.getAttribute("role"));
  check(`${name}: dismissing returns focus to the folder tree at ${at}`, focused === "tree", String(focused));
}

async function unsavedScan(page, check, out, at) {
  await mock(page).unsavedNext(READ_ONLY);
  await page.getByRole("button", { name: "Rescan" }).click();
  const line = page.getByRole("status").filter({ hasText: "This scan was not saved, so History will not list it" });
  const shown = await line.waitFor({ timeout: PATIENCE }).then(() => true, () => false);
  check(`an unsaved scan says so in Disk Usage at ${at}`, shown);
  if (!shown) return;
  const text = await line.innerText();
  check(`an unsaved scan says why and what to do in words at ${at}`, text.includes("history file is read-only") && text.includes("writable"), text);
  await page.screenshot({ path: join(out, `failures-unsaved-${at}.png`) });

  // History tells the truth while the scan is missing from it.
  await page.getByRole("button", { name: "Scan History", exact: true }).click();
  await page.getByRole("heading", { name: "Scan History" }).waitFor();
  const header = await page.locator("header").innerText();
  check(
    `History does not claim every scan is saved after one was not at ${at}`,
    !header.includes("Every finished scan is saved") && header.includes("A scan was not saved."),
    header,
  );
  const missing = page.getByRole("status").filter({ hasText: "1 scan since Halvex started was not saved" });
  check(`History says which scans it does not list at ${at}`, (await missing.count()) === 1);
  await page.screenshot({ path: join(out, `failures-history-${at}.png`) });

  // Back in Disk Usage the line is still there, for as long as that scan is loaded.
  await page.getByRole("button", { name: "Disk Usage", exact: true }).click();
  check(`the unsaved scan's line stays while it is loaded at ${at}`, await line.isVisible().catch(() => false));
}

/** The walk in a fresh page of each window size and theme. */
export async function checkFailures(browser, url, { check, out }) {
  await inEachWindow(browser, url, async (page, at) => {
    await page.getByRole("button", { name: "Scan my home folder" }).click();
    await page.getByRole("tree", { name: "Folders" }).waitFor({ timeout: PATIENCE });
    await saidAtTheRows(page, check, out, at, {
      name: "a mark the history file refuses",
      folder: "Library",
      item: "Mark as Critical",
      refusal: READ_ONLY,
      words: "“Library” was not marked Critical: Halvex's history file is read-only.",
    });
    await saidAtTheRows(page, check, out, at, {
      name: "a folder no file manager could show",
      folder: "Library",
      item: "Show in File Manager",
      refusal: NO_FILE_MANAGER,
      words: "The folder could not be shown in a file manager",
      path: `${HOME}/Library`,
    });
    await unsavedScan(page, check, out, at);
  });
}
