// The Uninstaller as the program on Linux shows it (a host bridge that answers as the program
// does stands in for the sample, which says macOS), in both themes at the smallest and the
// default window: the subtitle and the chosen app's location are readable whole, the removal
// is sized with the app, a removal of leftovers alone says so, and the text keeps its contrast.
import { join } from "node:path";
import { contrastFailures } from "./contrast.mjs";
import { settle } from "./page.mjs";

const SIZES = [
  [960, 620],
  [1280, 820],
];
const HOME = "/home/me";
const GIMP_LOCATION = `${HOME}/.local/share/flatpak/app/org.gimp.GIMP/x86_64/stable/6c3b3b6f0f1e4d7a9e2c8b1a0f5d4e3c2b1a0f9e8d7c6b5a4f3e2d1c0b9a8f7e`;
const APPS = [
  {
    id: "flatpak-user\\org.gimp.GIMP",
    name: "GIMP",
    version: "2.10.38",
    publisher: null,
    bundleId: null,
    location: GIMP_LOCATION,
    bytes: 385_000_000,
    method: "vendorUninstaller",
    leftovers: [{ path: `${HOME}/.var/app/org.gimp.GIMP`, bytes: 210_000_000, isDir: true }],
  },
  {
    id: "deb\\example-notes",
    name: "Example Notes",
    version: "1.4.2-1",
    publisher: null,
    bundleId: null,
    location: null,
    bytes: 30_000_000,
    method: "vendorUninstaller",
    leftovers: [{ path: `${HOME}/.config/Example Notes`, bytes: 303_000, isDir: true }],
  },
];

/** A bridge that answers app_info and list_apps as the program on Linux does, the rest null. */
function linuxBridge(apps) {
  const callbacks = new Map();
  let next = 1;
  const info = { version: "0.1.0", platform: "linux", homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile: "/home/me/.config/com.halvex.app/halvex.db" };
  window.__HALVEX__ = {
    invoke: async (cmd) => (cmd === "app_info" ? info : cmd === "list_apps" ? apps : null),
    transformCallback: (fn) => (callbacks.set(next, fn), next++),
    unregisterCallback: (id) => callbacks.delete(id),
    runCallback: (id, payload) => callbacks.get(id)?.(payload),
    callbacks,
    metadata: { currentWindow: { label: "main" }, currentWebview: { windowLabel: "main", label: "main" } },
  };
}

/** Text that runs past its box and is clipped there (cut with or without an ellipsis). */
const isCut = (locator) =>
  locator.evaluate((el) => {
    const style = getComputedStyle(el);
    if (style.overflowX === "visible" && style.overflowY === "visible") return false;
    return el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1;
  });

async function uninstallerAt(browser, url, scheme, [width, height], { check, checkNone, out }) {
  const size = `${width}×${height} ${scheme}`;
  const context = await browser.newContext({ colorScheme: scheme, viewport: { width, height } });
  await context.addInitScript(linuxBridge, APPS);
  const page = await context.newPage();
  const look = async (state) => {
    await settle(page);
    await page.screenshot({ path: join(out, `uninstaller-linux-${scheme}-${width}x${height}-${state}.png`) });
    checkNone(`text contrast in the Linux Uninstaller (${state}) at ${size}`, await contrastFailures(page));
  };
  try {
    await page.goto(url);
    await page.getByRole("button", { name: "Uninstaller", exact: true }).click();
    await page.getByText("GIMP", { exact: true }).waitFor();
    const subtitle = page.getByText("Removes each app with the system's package tools, then lets you remove leftover data.");
    check(`the Uninstaller's subtitle is whole at ${size}`, !(await isCut(page.locator("main header p"))) && (await subtitle.isVisible()));

    await page.getByText("GIMP", { exact: true }).click();
    const location = page.getByText(GIMP_LOCATION, { exact: true });
    check(`the chosen app's location is whole at ${size}`, (await location.isVisible()) && !(await isCut(location)));
    const frees = await page.getByText(/^Frees about/).textContent();
    check(`the removal is sized with the app at ${size}`, frees === "Frees about 595 MB", frees);
    await look("chosen");

    await page.getByText("Example Notes", { exact: true }).click();
    await page.getByText("Remove the package").click();
    await page.getByRole("button", { name: "Remove…" }).click();
    const confirm = page.getByRole("alertdialog", { name: "Remove 1 leftover item of Example Notes?" });
    const named = await confirm.waitFor({ timeout: 5000 }).then(() => true, () => false);
    check(`a removal of leftovers alone is headed as such at ${size}`, named);
    if (named) {
      const words = await confirm.textContent();
      check(
        `the confirmation says what Linux skips at ${size}`,
        words.includes("Anything you have no permission to delete is skipped") && !words.includes("in use or locked"),
        words,
      );
      await look("leftovers-confirm");
    }
  } finally {
    await context.close();
  }
}

export async function checkLinuxUninstaller(browser, url, checks) {
  for (const scheme of ["light", "dark"]) for (const size of SIZES) await uninstallerAt(browser, url, scheme, size, checks);
}
