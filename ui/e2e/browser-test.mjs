// Drives the built page (served on 127.0.0.1, sample back end) in Debian's Chromium: the shell
// renders with its styles, navigation works, and the theme toggles and survives a reload.
// Screenshots go to $HALVEX_E2E_OUT (default: a folder in /tmp) for a person to look at.
import { mkdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { serve } from "./serve.mjs";

const CHROMIUM = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";
const OUT = process.env.HALVEX_E2E_OUT ?? join(tmpdir(), "halvex-ui-e2e");
const LIGHT_ACCENTS = ["#497ef7", "lab(54.0094% 13.525 -67.1602)"];
const DARK_ACCENTS = ["#6b9aff", "lab(63.8705% 6.91339 -56.992)"];

let passed = 0;

// Colours ease in over 150 ms; let every transition end so the pictures show the final state.
async function screenshot(page, name) {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
  await page.waitForTimeout(100);
  await page.screenshot({ path: join(OUT, name) });
}

const failures = [];
function check(name, ok, detail = "") {
  if (ok) passed += 1;
  else failures.push(`${name}${detail ? `: ${detail}` : ""}`);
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
  check("glass blurs what is behind it", /blur\(28px\)/.test(look.navBlur), look.navBlur);
  check("body uses the system font stack", look.font.startsWith("ui-sans-serif"), look.font);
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

  await tree.focus();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  const files = page.getByRole("dialog");
  await files.getByRole("list", { name: "Files" }).waitFor();
  check("Enter on a row lists its files", (await files.getByRole("listitem").count()) > 0);
  await screenshot(page, "disk-usage-files.png");
  await page.keyboard.press("Escape");
  await files.waitFor({ state: "hidden" });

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
}

async function checkHistory(page) {
  await page.getByRole("button", { name: "Scan History", exact: true }).click();
  const rows = page.getByRole("group", { name: "/Users/sam" }).locator('[role="button"][aria-pressed]');
  await rows.first().waitFor();
  check("history lists the saved scans of the sample folder", (await rows.count()) === 2);
  await rows.nth(0).click();
  await rows.nth(1).click();
  const changes = page.getByRole("list", { name: "Changed folders" });
  await changes.waitFor();
  check("two picked scans show their comparison", await changes.getByText("(whole folder)").isVisible());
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
  await confirm.getByRole("button", { name: "Remove permanently" }).click();
  const done = await page.getByText(/^Removed Slack · freed /).waitFor().then(() => true, () => false);
  check("removing an app reports what was freed", done);
  check("the removal panel closes", await page.getByText("Select an app to see what will be removed.").isVisible());

  await page.getByRole("button", { name: "Settings", exact: true }).click();
  check("settings shows the program and rules versions", await page.getByText("Halvex 0.1.0").isVisible() && await page.getByText("Built-in rules v1").isVisible());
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
