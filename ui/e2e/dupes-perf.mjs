// Times the Duplicates view on a large result in Debian's Chromium (headless): the first drawing
// of the result, "Keep oldest" and "Keep newest", one tick, and scrolling to the last card.
// The page gets a host bridge of its own before its scripts run, so the sample back end stays
// out of the way and find_dupes answers at once with a generated result.
// Usage: node e2e/dupes-perf.mjs [dist dir] ; environment RUNS (default 7), GROUPS (default 450).
// Prints one line per figure (median of the runs) and, last, a RESULT line.
import { resolve } from "node:path";
import { chromium } from "playwright-core";
import { serve } from "./serve.mjs";

const CHROMIUM = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";
const RUNS = Number(process.env.RUNS ?? 7);
const GROUPS = Number(process.env.GROUPS ?? 450);
const SHOWN = 400;
const dist = resolve(process.argv[2] ?? new URL("../dist", import.meta.url).pathname);

/** Copies per group cycle through 2..5 (3.375 on average, so 1,350 checkboxes in 400 cards). */
const COPIES = [2, 3, 4, 3, 5, 3, 4, 3];

function largeResult(groups) {
  const list = [];
  for (let id = 0; id < groups; id += 1) {
    const copies = COPIES[id % COPIES.length];
    const files = [];
    for (let i = 0; i < copies; i += 1) {
      files.push({
        path: `/home/me/library/folder-${id % 37}/sub-${i}/picture-${String(id).padStart(4, "0")}.jpg`,
        // Every fifth copy undated, a few Critical ones, dates otherwise spread out.
        modified: (id + i) % 5 === 0 ? null : 1_600_000_000 + ((id * 7919 + i * 104_729) % 90_000_000),
        rating: (id + i) % 11 === 0 ? "critical" : i % 3 === 0 ? "safe" : "warning",
      });
    }
    list.push({ id, bytes: 1_000_000 + id * 1_000, hash: "ab".repeat(32), files });
  }
  const wastedBytes = list.reduce((sum, g) => sum + (g.files.length - 1) * g.bytes, 0);
  return { root: "/home/me", groups: list, wastedBytes, filesScanned: 50_000, cancelled: false, resultId: 1, unreadableDirs: 0 };
}

/** What "Keep oldest"/"Keep newest" must tick, to check the view's count against. */
function expectedTicks(result, keep) {
  let count = 0;
  for (const group of result.groups) {
    const order = group.files.map((f, i) => ({ t: f.modified ?? 0, i })).sort((a, b) => a.t - b.t);
    if (order.length === 0) continue;
    const kept = keep === "oldest" ? order[0].i : order[order.length - 1].i;
    group.files.forEach((f, i) => {
      if (i !== kept && f.rating !== "critical") count += 1;
    });
  }
  return count;
}

// Runs in the page before its own scripts.
function installPerfBridge(result) {
  const callbacks = new Map();
  let nextId = 1;
  const answers = {
    app_info: () => ({ version: "0.1.0", platform: "linux", homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile: "/home/me/.config/com.halvex.app/halvex.db" }),
    find_dupes: () => result,
  };
  window.__HALVEX__ = {
    invoke: async (cmd) => (answers[cmd] ? answers[cmd]() : null),
    transformCallback: (fn) => {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    runCallback: (id, payload) => callbacks.get(id)?.(payload),
    callbacks,
    metadata: { currentWindow: { label: "main" }, currentWebview: { windowLabel: "main", label: "main" } },
  };
  window.__HALVEX_EVENT_PLUGIN_INTERNALS__ = { unregisterListener: () => {} };

  const longTasks = [];
  new PerformanceObserver((list) => longTasks.push(...list.getEntries())).observe({ type: "longtask", buffered: true });

  const conditions = {
    // The toolbar and the first card's checkboxes are on the page.
    result: () =>
      [...document.querySelectorAll("span")].some((s) => /^\d+ groups ·/.test(s.textContent)) &&
      document.querySelector('input[type="checkbox"]') !== null,
    deleteCount: (n) => [...document.querySelectorAll("button")].some((b) => b.textContent === `Delete ${n} selected`),
    checked: (label) => document.querySelector(`input[aria-label="${CSS.escape(label)}"]`)?.checked === true,
    ariaLabelPresent: (label) => document.querySelector(`input[aria-label="${CSS.escape(label)}"]`) !== null,
  };

  /**
   * Arms a timer that starts at the next pointerdown (or now) and stops once the first frame in
   * which the condition holds has been drawn: a message posted from that frame's animation
   * callback runs after its style, layout and paint. Also sums the part above 50 ms of each long
   * task in between (the blocking time).
   */
  window.__arm = (name, arg, startNow) => {
    window.__timing = new Promise((done) => {
      const start = () => {
        const t0 = performance.now();
        const poll = () => {
          if (!conditions[name](arg)) return requestAnimationFrame(poll);
          const afterFrame = new MessageChannel();
          afterFrame.port1.onmessage = () => {
            const t1 = performance.now();
            // Long-task entries arrive a little after their task.
            setTimeout(() => {
              const inside = longTasks.filter((t) => t.startTime + t.duration > t0 && t.startTime < t1);
              done({ ms: t1 - t0, blockingMs: inside.reduce((s, t) => s + Math.max(0, t.duration - 50), 0) });
            }, 100);
          };
          afterFrame.port2.postMessage(null);
        };
        requestAnimationFrame(poll);
      };
      if (startNow) start();
      else addEventListener("pointerdown", start, { once: true, capture: true });
    });
  };

  /** Long-task time from now until the page has been quiet (no long task) for `quietMs`. */
  window.__settle = (quietMs) =>
    new Promise((done) => {
      const t0 = performance.now();
      const seen = longTasks.length;
      let last = t0;
      const check = () => {
        const now = performance.now();
        const recent = longTasks.slice(seen);
        if (recent.length) last = Math.max(last, ...recent.map((t) => t.startTime + t.duration));
        if (now - last >= quietMs) done(recent.reduce((s, t) => s + t.duration, 0));
        else setTimeout(check, 20);
      };
      setTimeout(check, 20);
    });
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function timed(page, condition, arg, action) {
  await page.evaluate(([name, value]) => window.__arm(name, value, false), [condition, arg]);
  await action();
  return page.evaluate(() => window.__timing);
}

async function oneRun(browser, url, result) {
  const context = await browser.newContext({ colorScheme: "light", viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript(installPerfBridge, result);
  await page.goto(url);
  await page.getByRole("button", { name: "Duplicates", exact: true }).click();
  // The search button waits for app_info.
  await page.waitForFunction(() =>
    [...document.querySelectorAll("button")].some((b) => b.textContent === "Scan home folder" && !b.disabled),
  );
  await page.waitForTimeout(200);

  const figures = {};
  const first = await timed(page, "result", null, () => page.getByRole("button", { name: "Scan home folder" }).click());
  figures.firstDraw = first.ms;
  figures.firstDrawBlocking = first.blockingMs;
  // Work the page does after the first picture (cards arriving, effects).
  figures.firstDrawSettleLong = await page.evaluate(() => window.__settle(300));

  const checkboxes = await page.evaluate(() => document.querySelectorAll('input[type="checkbox"]').length);
  figures.checkboxesInDom = checkboxes;

  // One tick by hand, with nothing ticked yet: the first copy that can be ticked.
  const label = await page.evaluate(() => {
    const box = [...document.querySelectorAll('input[type="checkbox"]')].find((b) => !b.disabled && !b.checked);
    return box?.getAttribute("aria-label");
  });
  const tick = await timed(page, "checked", label, () =>
    page.locator(`input[aria-label="${label}"]`).locator("xpath=ancestor::label[1]").click(),
  );
  figures.tick = tick.ms;
  await page.evaluate(() => window.__settle(200));

  const oldest = expectedTicks(result, "oldest");
  const newest = expectedTicks(result, "newest");
  const keepOldest = await timed(page, "deleteCount", oldest, () => page.getByRole("button", { name: "Keep oldest" }).click());
  figures.keepOldest = keepOldest.ms;
  figures.keepOldestBlocking = keepOldest.blockingMs;
  await page.evaluate(() => window.__settle(200));
  const keepNewest = await timed(page, "deleteCount", newest, () => page.getByRole("button", { name: "Keep newest" }).click());
  figures.keepNewest = keepNewest.ms;
  figures.keepNewestBlocking = keepNewest.blockingMs;
  await page.evaluate(() => window.__settle(200));

  // Scroll the list to its end and wait for the last card's checkboxes.
  const lastGroup = result.groups[Math.min(SHOWN, result.groups.length) - 1];
  const lastLabel = `Delete ${lastGroup.files[0].path}`;
  await page.evaluate(([name, value]) => window.__arm(name, value, true), ["ariaLabelPresent", lastLabel]);
  await page.evaluate(() => {
    const list = [...document.querySelectorAll(".overflow-auto")].find((e) => e.scrollHeight > e.clientHeight);
    list.scrollTop = list.scrollHeight;
  });
  const scrolled = await page.evaluate(() => window.__timing);
  figures.scrollToEnd = scrolled.ms;
  figures.scrollToEndBlocking = scrolled.blockingMs;

  await context.close();
  if (errors.length) throw new Error(`page errors: ${errors.join(" | ")}`);
  return figures;
}

async function main() {
  const result = largeResult(GROUPS);
  const server = await serve(dist);
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update"],
  });
  const runs = [];
  try {
    // One warm-up run: the first page load compiles the scripts.
    await oneRun(browser, server.url, result);
    for (let i = 0; i < RUNS; i += 1) runs.push(await oneRun(browser, server.url, result));
  } finally {
    await browser.close();
    await server.close();
  }
  const shownCopies = result.groups.slice(0, SHOWN).reduce((s, g) => s + g.files.length, 0);
  console.log(`${GROUPS} groups, ${shownCopies} copies in the ${SHOWN} cards, ${RUNS} runs, medians (ms):`);
  const keys = Object.keys(runs[0]);
  const med = Object.fromEntries(keys.map((k) => [k, median(runs.map((r) => r[k]))]));
  for (const k of keys) console.log(`  ${k.padEnd(24)} ${med[k].toFixed(0).padStart(6)}   runs: ${runs.map((r) => r[k].toFixed(0)).join(" ")}`);
  console.log(
    `RESULT first_draw_ms=${med.firstDraw.toFixed(0)} first_draw_settle_long_ms=${med.firstDrawSettleLong.toFixed(0)}` +
      ` keep_oldest_ms=${med.keepOldest.toFixed(0)} keep_newest_ms=${med.keepNewest.toFixed(0)} tick_ms=${med.tick.toFixed(0)}` +
      ` scroll_to_end_ms=${med.scrollToEnd.toFixed(0)} checkboxes_in_dom=${med.checkboxesInDom}`,
  );
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
