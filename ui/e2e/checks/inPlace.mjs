// A failure is said where the user acted, in the view they are in, and a long act says what it is
// doing: History's failed delete of a saved scan is said under its row, in words with the system's
// text on its own line, and does not follow the user to Disk Usage or the Uninstaller; the
// Uninstaller's refused removal is said in the app's panel; a running Safe delete is headed as
// running and shows how far it is against what was chosen. At the smallest and the default window
// in both themes, readable (AA). The sample back end refuses and holds commands on request (src/mock).
import { join } from "node:path";
import { contrastFailures } from "./contrast.mjs";
import { inEachWindow, settle } from "./page.mjs";

const HOME = "/Users/sam";
const PATIENCE = 15_000;
const READ_ONLY = "database error: attempt to write a readonly database";
const NO_FLATPAK = "could not start the uninstaller: the program flatpak was not found";

const mock = (page) => ({
  failNext: (command, message) => page.evaluate(([c, m]) => window.__HALVEX_MOCK__.failNext(c, m), [command, message]),
  holdNextDelete: () => page.evaluate(() => window.__HALVEX_MOCK__.holdNextDelete()),
  releaseDelete: () => page.evaluate(() => window.__HALVEX_MOCK__.releaseDelete()),
});

const inWindow = (locator) =>
  locator.evaluate((el) => {
    const box = el.getBoundingClientRect();
    return box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth;
  });

async function look(page, check, out, name, at) {
  await settle(page);
  await page.screenshot({ path: join(out, `in-place-${name}-${at}.png`) });
  const contrast = await contrastFailures(page);
  check(`${name}: readable (AA) at ${at}`, contrast.length === 0, contrast.join(" | "));
}

async function historyDelete(page, check, out, at) {
  await page.getByRole("button", { name: "Scan History", exact: true }).click();
  const rows = page.locator('[role="button"][aria-pressed]');
  await rows.first().waitFor({ timeout: PATIENCE });
  await mock(page).failNext("delete_scan_record", READ_ONLY);
  await rows.first().hover();
  await rows.first().getByRole("button", { name: "Delete this history entry" }).click();
  const alert = page.getByRole("alert").filter({ hasText: "This saved scan was not deleted" });
  const said = await alert.waitFor({ timeout: PATIENCE }).then(() => true, () => false);
  check(`a failed delete of a saved scan is said in History at ${at}`, said);
  if (!said) return;
  const atRow = await alert.evaluate((el) => el.previousElementSibling?.matches('[role="button"][aria-pressed]') ?? false);
  check(`it is said under the row whose delete failed at ${at}`, atRow);
  const text = await alert.innerText();
  check(
    `it gives the system's text on its own line, not in parentheses at ${at}`,
    text.includes(`System message: ${READ_ONLY}`) && !text.includes(`(${READ_ONLY})`),
    text,
  );
  check(`it is in view at ${at}`, await inWindow(alert));
  await page.mouse.move(1, 1);
  await look(page, check, out, "history-delete", at);

  // Elsewhere it is not said: neither in Disk Usage nor in the Uninstaller.
  for (const view of ["Disk Usage", "Uninstaller"]) {
    await page.getByRole("button", { name: view, exact: true }).click();
    await page.getByRole("heading", { name: view === "Disk Usage" ? "See where your space goes" : "Uninstaller" }).waitFor();
    const shown = await page.getByText("This saved scan was not deleted").count();
    check(`the failed delete does not follow the user to ${view} at ${at}`, shown === 0);
  }
}

async function uninstallerRefusal(page, check, out, at) {
  await page.getByRole("button", { name: "Uninstaller", exact: true }).click();
  await page.getByText("Slack", { exact: true }).click();
  await mock(page).failNext("uninstall_app", NO_FLATPAK);
  await page.getByRole("button", { name: "Remove…" }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Remove permanently" }).click();
  const alert = page.getByRole("alert").filter({ hasText: "Slack was not removed" });
  const said = await alert.waitFor({ timeout: PATIENCE }).then(() => true, () => false);
  check(`a refused removal is said in the Uninstaller at ${at}`, said);
  if (!said) return;
  await page.getByRole("alertdialog").waitFor({ state: "detached", timeout: PATIENCE });
  const inPanel = await alert.evaluate((el) => el.parentElement?.querySelector("h2")?.textContent === "Slack");
  check(`it is said in the app's panel at ${at}`, inPanel);
  check(`it is in view at ${at}`, await inWindow(alert));
  check(`it is said once, not also as a notice at ${at}`, (await page.getByText("Slack was not removed").count()) === 1);
  // Beside it, the removal list keeps room for the app, "Leftover data" and a leftover's row.
  const room = await alert.evaluate((el) => {
    const panel = el.parentElement;
    const heading = [...panel.querySelectorAll("div")].find((d) => d.textContent === "Leftover data");
    const list = heading.parentElement;
    const leftover = heading.nextElementSibling;
    const top = list.getBoundingClientRect().top - list.scrollTop;
    return { list: list.clientHeight, needs: leftover.getBoundingClientRect().bottom - top };
  });
  check(`the removal list keeps its leftover's row beside the failure at ${at}`, room.needs <= room.list + 0.5, JSON.stringify(room));
  await look(page, check, out, "uninstaller-refused", at);
}

async function runningSafeDelete(page, check, out, at) {
  await page.getByRole("button", { name: "Disk Usage", exact: true }).click();
  await page.getByRole("button", { name: "Scan my home folder" }).click();
  const trash = page.getByRole("treeitem").filter({ has: page.locator(`[title="${HOME}/.Trash"]`) });
  await trash.locator('[data-slot="checkbox-control"]').click({ timeout: PATIENCE });
  await page.getByRole("button", { name: "Delete selected" }).click();
  await mock(page).holdNextDelete();
  await page.getByRole("alertdialog", { name: "Permanently delete 1 folder?" }).getByRole("button", { name: "Delete permanently" }).click();
  const running = page.getByRole("alertdialog", { name: "Deleting 1 folder…" });
  const headed = await running.waitFor({ timeout: PATIENCE }).then(() => true, () => false);
  check(`a running Safe delete is headed as running at ${at}`, headed);
  if (headed) {
    const bar = running.getByRole("progressbar", { name: "Deleting" });
    await running.getByText(/^36 of 73 files · /).waitFor({ timeout: PATIENCE });
    const now = Number(await bar.getAttribute("aria-valuenow"));
    check(`its bar shows how far it is against what was chosen at ${at}`, Math.round(now) === 49, String(now));
    await look(page, check, out, "safe-delete-running", at);
  }
  await mock(page).releaseDelete();
  await page.getByRole("alertdialog").first().waitFor({ state: "detached", timeout: PATIENCE }).catch(() => {});
}

/** The walk in a fresh page of each window size and theme. */
export async function checkInPlace(browser, url, { check, out }) {
  await inEachWindow(browser, url, async (page, at) => {
    await historyDelete(page, check, out, at);
    await uninstallerRefusal(page, check, out, at);
    await runningSafeDelete(page, check, out, at);
  });
}
