// The window tells the truth to a keyboard user: after each action that takes away the control
// that was pressed (a deleted row, a closed dialog, a finished scan, a screen that gave way),
// keyboard focus rests on the control the user came from or the next sensible one, never on the
// page itself, and an open dialog keeps its keys. Failures show as failures, with their reasons
// once, and no view shows what is no longer so. Each window size runs in a fresh page of the
// sample back end, which a page can make refuse a command or pick a folder (see src/mock).
import { join } from "node:path";

const HOME = "/Users/sam";
/** A check that waits for a state gives up after this long: a guard against a hang, not a measure. */
const PATIENCE = 15_000;

/** What holds keyboard focus, in words a failure can show. */
const focusedThing = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "the page itself";
    const name = el.getAttribute("aria-label") ?? el.textContent?.trim().slice(0, 40) ?? "";
    return `${el.tagName.toLowerCase()}[role=${el.getAttribute("role") ?? ""}] "${name}"`;
  });

/**
 * Waits until focus rests on the element `locator` finds, as the page settles after an action;
 * gives false (and the check names where focus is instead) when it never gets there.
 */
async function focusReaches(page, locator) {
  const handle = await locator.elementHandle({ timeout: PATIENCE }).catch(() => null);
  if (!handle) return false;
  return page
    .waitForFunction((el) => document.activeElement === el, handle, { timeout: PATIENCE })
    .then(() => true, () => false);
}

async function expectFocus(page, check, name, locator) {
  const ok = await focusReaches(page, locator);
  check(name, ok, ok ? "" : `focus is on ${await focusedThing(page)}`);
}

/** A screenshot once every transition has ended, so the picture shows the state it names. */
async function picture(page, out, name) {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
  await page.screenshot({ path: join(out, name) });
}

const mock = (page) => ({
  failNext: (command, message) => page.evaluate(([c, m]) => window.__HALVEX_MOCK__.failNext(c, m), [command, message]),
  pickNext: (path) => page.evaluate((p) => window.__HALVEX_MOCK__.pickNext(p), path),
  unsavedNext: (reason) => page.evaluate((r) => window.__HALVEX_MOCK__.unsavedNext(r), reason),
});

/** Presses a control from the keyboard: focus on it, then Enter. */
async function pressKey(locator) {
  await locator.focus();
  await locator.press("Enter");
}

const row = (page, title) => page.getByRole("treeitem").filter({ has: page.locator(`[title="${HOME}/${title}"]`) });

async function diskUsage(page, check, out, at) {
  const tree = page.getByRole("tree", { name: "Folders" });
  await pressKey(page.getByRole("button", { name: "Scan my home folder" }));
  await expectFocus(page, check, `a finished scan puts focus on the folder tree at ${at}`, tree);

  // A file deleted from the files dialog: the dialog stays, focus moves to the next file's
  // delete button, and Escape still closes the dialog.
  await row(page, "Movies").click();
  await tree.press("Enter");
  const files = page.getByRole("dialog");
  const list = files.getByRole("list", { name: "Files" });
  await list.waitFor();
  const names = await list.getByRole("listitem").evaluateAll((items) => items.map((i) => i.querySelector("[title]").title));
  await pressKey(files.getByRole("button", { name: `Delete ${names[0]}` }));
  const confirm = page.getByRole("alertdialog", { name: `Delete “${names[0]}”?` });
  await pressKey(confirm.getByRole("button", { name: "Delete permanently" }));
  await confirm.waitFor({ state: "detached" });
  await expectFocus(page, check, `after a file delete focus moves to the next file at ${at}`, files.getByRole("button", { name: `Delete ${names[1]}` }));
  check(`the files dialog stays open after a file delete at ${at}`, await list.isVisible());
  await page.keyboard.press("Escape");
  const closed = await files.waitFor({ state: "detached", timeout: PATIENCE }).then(() => true, () => false);
  check(`Escape closes the files dialog after a file delete at ${at}`, closed);
  if (closed) await expectFocus(page, check, `closing the files dialog returns focus to the tree at ${at}`, tree);
  else await files.getByRole("button", { name: "Done" }).click();

  // A delete that meets a locked file and a folder already gone: the failures dialog counts only
  // what was left in place, the folders kept around the locked file apart, and OK returns focus
  // to the tree.
  await row(page, "Projects").getByRole("button", { name: "Expand" }).click();
  await row(page, "Projects/website").getByRole("button", { name: "Expand" }).click();
  for (const name of ["node_modules", ".next"]) {
    const ticked = page.getByRole("treeitem").filter({ has: page.getByRole("checkbox", { name: `Select ${name}` }) });
    await ticked.locator('[data-slot="checkbox-control"]').click();
  }
  await pressKey(page.getByRole("button", { name: "Delete selected" }));
  const deleting = page.getByRole("alertdialog", { name: "Permanently delete 2 folders?" });
  await pressKey(deleting.getByRole("button", { name: "Delete permanently" }));
  const failures = page.getByRole("alertdialog", { name: "1 item could not be deleted; 2 folders kept" });
  const shown = await failures.waitFor({ timeout: PATIENCE }).then(() => true, () => false);
  check(`neither a folder already gone nor one kept for the file inside is counted as left in place at ${at}`, shown);
  if (shown) {
    const gone = await failures.getByRole("list", { name: "Already gone" }).textContent();
    check(`the folder already gone is listed as such at ${at}`, gone.includes(`${HOME}/Projects/website/.next`), gone);
    await picture(page, out, `state-failures-${at}.png`);
    await expectFocus(page, check, `the failures dialog takes focus at ${at}`, failures.getByRole("button", { name: "OK" }));
    await page.keyboard.press("Enter");
    await expectFocus(page, check, `OK in the failures dialog returns focus to the tree at ${at}`, tree);
  }

  // The result's own Close, not a toast's close button.
  await pressKey(page.getByRole("button", { name: "Close", exact: true }).filter({ hasText: "Close" }));
  await expectFocus(page, check, `Close puts focus on the start screen's first button at ${at}`, page.getByRole("button", { name: "Scan my home folder" }));
}

async function history(page, check, out, at) {
  // A scan that could not be saved still shows, and a line says so once, in plain words.
  const reason = "database error: the history file is no longer at /home/me/.config/com.halvex.app/halvex.db";
  await mock(page).unsavedNext(reason);
  await pressKey(page.getByRole("button", { name: "Scan my home folder" }));
  const notice = page.getByText(
    "This scan was not saved, so History will not list it: Halvex's history file was moved away.",
  );
  const noticed = await notice.waitFor({ timeout: PATIENCE }).then(() => true, () => false);
  check(`a scan that was not saved says so at ${at}`, noticed && (await notice.count()) === 1);
  check(`a scan that was not saved still shows at ${at}`, await page.getByRole("tree", { name: "Folders" }).isVisible());
  check(`the line of an unsaved scan is not a modal at ${at}`, (await page.locator('[aria-modal="true"]').count()) === 0);
  await picture(page, out, `state-unsaved-${at}.png`);

  await page.getByRole("button", { name: "Scan History", exact: true }).click();
  const rows = page.getByRole("group", { name: HOME }).locator('[role="button"][aria-pressed]');
  await rows.nth(1).waitFor();
  await pressKey(rows.nth(0));
  await pressKey(rows.nth(1));
  await page.getByRole("list", { name: "Changed folders" }).waitFor();
  // A folder missing from the newer scan is not claimed gone: it may only have shrunk below what a scan keeps.
  const leftOut = page.getByRole("listitem").filter({ hasText: "Projects/old-prototype" });
  const leftOutText = await leftOut.textContent();
  check(
    `a folder left out of the newer scan reads "under … now, or gone" at ${at}`,
    leftOutText.includes("under 1 MiB now, or gone") && leftOutText.includes("was 860 MB") && !/gone\s*$|^gone|0 B/.test(leftOutText),
    leftOutText,
  );
  await picture(page, out, `state-compare-${at}.png`);

  // The older of the two compared scans is deleted: the comparison goes with it.
  await pressKey(rows.nth(1).getByRole("button", { name: "Delete this history entry" }));
  const stale = await page
    .getByText("Pick one more scan of the same folder.")
    .waitFor({ timeout: PATIENCE })
    .then(() => true, () => false);
  check(`deleting a compared scan takes its comparison away at ${at}`, stale && (await rows.count()) === 1);
  await expectFocus(page, check, `after a history delete focus moves to the remaining scan at ${at}`, rows.nth(0));

  await mock(page).failNext("delete_scan_record", "database error: database is locked");
  const button = rows.nth(0).getByRole("button", { name: "Delete this history entry" });
  await pressKey(button);
  const told = await page
    .getByText("database error: database is locked")
    .waitFor({ timeout: PATIENCE })
    .then(() => true, () => false);
  check(`a failed history delete says why at ${at}`, told && (await rows.count()) === 1);
  await expectFocus(page, check, `a failed history delete leaves focus on its button at ${at}`, button);
  await picture(page, out, `state-history-${at}.png`);
}

async function duplicates(page, check, out, at) {
  await page.getByRole("button", { name: "Duplicates", exact: true }).click();
  const choose = page.getByRole("button", { name: "Choose folder…" });
  await mock(page).pickNext(`${HOME}/Library/Containers`);
  await pressKey(choose);
  const alert = page.getByRole("alert").filter({ hasText: "could not be searched" });
  await alert.waitFor({ timeout: PATIENCE });
  const text = await alert.textContent();
  check(
    `a search of an unreadable folder fails, naming the folder and the reason at ${at}`,
    text.includes(`${HOME}/Library/Containers`) && text.includes("Permission denied (os error 13)"),
    text,
  );
  check(`a failed search is never shown as an empty result at ${at}`, (await page.getByText("No duplicates found.").count()) === 0);
  const reasons = await page.getByText("Permission denied (os error 13)", { exact: false }).count();
  const folders = await page.getByText(`${HOME}/Library/Containers`, { exact: false }).count();
  check(`a failed search shows its reason and its folder once at ${at}`, reasons === 1 && folders === 1, `${reasons} ${folders}`);
  await expectFocus(page, check, `a finished search returns focus to the button that started it at ${at}`, choose);
  await picture(page, out, `state-dupes-failed-${at}.png`);

  await pressKey(page.getByRole("button", { name: "Scan home folder" }));
  const unread = await page
    .getByText("3 folders could not be read; files in them were not compared.")
    .waitFor({ timeout: PATIENCE })
    .then(() => true, () => false);
  check(`a search says how many folders it could not read at ${at}`, unread);
  await picture(page, out, `state-dupes-unread-${at}.png`);

  // The sample's delete leaves no groups: "Keep oldest" goes, so focus goes to "Choose folder…".
  await pressKey(page.getByRole("button", { name: "Keep oldest" }));
  await pressKey(page.getByRole("button", { name: /^Delete \d+ selected$/ }));
  const confirm = page.getByRole("alertdialog", { name: /duplicate copies\?$/ });
  await pressKey(confirm.getByRole("button", { name: "Delete permanently" }));
  await page.getByText("No duplicates found.").waitFor({ timeout: PATIENCE });
  await expectFocus(page, check, `after a duplicate delete focus moves to the search at ${at}`, choose);
}

async function uninstaller(page, check, out, at) {
  await page.getByRole("button", { name: "Uninstaller", exact: true }).click();
  await page.getByText("Slack", { exact: true }).click();
  const logs = page.getByRole("checkbox", { name: `Remove ${HOME}/Library/Logs/Slack` });
  check(`the sample's first list has no Slack logs at ${at}`, (await logs.count()) === 0);
  await pressKey(page.getByRole("button", { name: "Refresh" }));
  const fresh = await logs.waitFor({ timeout: PATIENCE }).then(() => true, () => false);
  check(`after Refresh the open panel shows the new leftovers at ${at}`, fresh && !(await logs.isChecked()));
  await picture(page, out, `state-uninstaller-refreshed-${at}.png`);

  await page.getByText("GIMP", { exact: true }).click();
  await pressKey(page.getByRole("button", { name: "Uninstall…" }));
  const confirm = page.getByRole("alertdialog", { name: "Remove GIMP?" });
  const words = await confirm.textContent();
  check(
    `removing a Flatpak app says what Flatpak does at ${at}`,
    words.includes("Flatpak will remove the app from your own installation") && !words.includes("uninstaller will open"),
    words,
  );
  await picture(page, out, `state-uninstaller-flatpak-${at}.png`);
  await pressKey(confirm.getByRole("button", { name: "Remove permanently" }));
  await page.getByText("Select an app to see what will be removed.").waitFor({ timeout: PATIENCE });
  await expectFocus(page, check, `after a removal focus moves to the app search at ${at}`, page.getByRole("textbox", { name: "Search apps" }));
}

/** The whole walk in a fresh page of one window size and theme. */
export async function checkStates(browser, url, { check, out, width, height, scheme }) {
  const at = `${width}x${height}-${scheme}`;
  const context = await browser.newContext({ colorScheme: scheme, viewport: { width, height } });
  const page = await context.newPage();
  try {
    await page.goto(url);
    await diskUsage(page, check, out, at);
    await history(page, check, out, at);
    await duplicates(page, check, out, at);
    await uninstaller(page, check, out, at);
  } finally {
    await context.close();
  }
}
