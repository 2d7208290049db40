// Measures of the page as drawn, shared by the browser test's checks.

/**
 * Lets the page come to rest, so that what is measured is the final state: no call to the sample
 * back end still being answered, no transition or animation running, and two frames drawn since.
 * It waits as long as that takes on a busy machine, and never for a fixed time: the sample's
 * calls always end, so a control missing once the page is at rest is missing for good.
 */
export async function settle(page) {
  await page.waitForFunction(
    () => (window.__HALVEX_MOCK__?.pending() ?? 0) === 0 && document.getAnimations().every((a) => a.playState !== "running"),
    null,
    { timeout: 0, polling: "raf" },
  );
  await page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))));
}

/** Opens Scan History and compares its first two scans; returns once the changes are listed. */
export async function compareTwoScans(page) {
  await page.getByRole("button", { name: "Scan History", exact: true }).click();
  const scans = page.locator('[role="button"][aria-pressed]');
  await scans.nth(1).waitFor();
  await scans.nth(0).click();
  await scans.nth(1).click();
  await page.getByRole("list", { name: "Changed folders" }).waitFor();
}

/** WCAG contrast ratio of two relative luminances. */
export const contrastRatio = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

/**
 * The relative luminance of pixels as drawn: a screenshot of `clip` read back through a canvas.
 * `points` are [x, y] in page coordinates inside the clip.
 */
export async function luminances(page, clip, points) {
  const png = await page.screenshot({ clip });
  return page.evaluate(
    async ({ data, clip, points }) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      const image = context.getImageData(0, 0, bitmap.width, bitmap.height);
      return points.map(([px, py]) => {
        const at = (Math.round(py - clip.y) * image.width + Math.round(px - clip.x)) * 4;
        const [r, g, b] = [0, 1, 2].map((k) => {
          const v = image.data[at + k] / 255;
          return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      });
    },
    { data: png.toString("base64"), clip, points },
  );
}

/**
 * Contrast between the edge of a control's box and the page right outside it, as drawn. Each
 * sample pairs a pixel 3 px outside a side with the more distinct of the side's two outermost
 * pixels; the median of the samples is the answer.
 */
export async function edgeContrast(page, control) {
  await control.scrollIntoViewIfNeeded();
  await page.mouse.move(1, 1);
  await settle(page);
  const box = await control.boundingBox();
  const clip = { x: Math.floor(box.x) - 5, y: Math.floor(box.y) - 5, width: Math.ceil(box.width) + 11, height: Math.ceil(box.height) + 11 };
  const left = Math.floor(box.x);
  const top = Math.floor(box.y);
  const right = Math.ceil(box.x + box.width) - 1;
  const bottom = Math.ceil(box.y + box.height) - 1;
  const midX = Math.floor((left + right) / 2);
  const midY = Math.floor((top + bottom) / 2);
  const sides = [];
  for (let d = -2; d <= 2; d++) {
    sides.push(
      [[left - 3, midY + d], [left, midY + d], [left + 1, midY + d]],
      [[right + 3, midY + d], [right, midY + d], [right - 1, midY + d]],
      [[midX + d, top - 3], [midX + d, top], [midX + d, top + 1]],
      [[midX + d, bottom + 3], [midX + d, bottom], [midX + d, bottom - 1]],
    );
  }
  const lum = await luminances(page, clip, sides.flat());
  const samples = sides.map((_, i) => {
    const [around, ...edge] = lum.slice(i * 3, i * 3 + 3);
    return Math.max(...edge.map((l) => contrastRatio(l, around)));
  });
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)];
}

/** Rows of the tree drawn wholly inside both the row area and the window. */
export const visibleTreeRows = (page) =>
  page.evaluate(() => {
    const area = document.querySelector('[role="tree"]').getBoundingClientRect();
    const top = Math.max(area.top, 0);
    const bottom = Math.min(area.bottom, window.innerHeight);
    return [...document.querySelectorAll('[role="treeitem"]')].filter((row) => {
      const r = row.getBoundingClientRect();
      return r.top >= top - 0.5 && r.bottom <= bottom + 0.5;
    }).length;
  });

/** Boxes around the tree that scroll now: the tree is to be the view's one scroll area. */
export const scrollingAroundTree = (page) =>
  page.evaluate(() => {
    const found = [];
    for (let el = document.querySelector('[role="tree"]').parentElement; el; el = el.parentElement) {
      const overflow = getComputedStyle(el).overflowY;
      if ((overflow === "auto" || overflow === "scroll") && el.scrollHeight > el.clientHeight + 1) found.push(el.className.slice(0, 60));
    }
    return found;
  });

/**
 * Paths (elements that carry the path as `data-path` or as their tooltip) whose last name is not
 * drawn whole inside them, as laid out: the glyphs of the name's last characters must lie within
 * the element's box.
 */
export const cutPathNames = (page, selector) =>
  page.evaluate(
    (selector) =>
      [...document.querySelectorAll(selector)]
        .filter((path) => {
          const full = path.dataset.path ?? path.title;
          const name = full.slice(full.lastIndexOf("/") + 1);
          const walker = document.createTreeWalker(path, NodeFilter.SHOW_TEXT);
          let last = null;
          while (walker.nextNode()) last = walker.currentNode;
          if (!last || !last.data.endsWith(name)) return true;
          const range = document.createRange();
          range.setStart(last, last.data.length - name.length);
          range.setEnd(last, last.data.length);
          const drawn = range.getBoundingClientRect();
          // The nearest box that clips: the element itself, or the part holding the name.
          const clip = (last.parentElement.scrollWidth > last.parentElement.clientWidth ? last.parentElement : path).getBoundingClientRect();
          return drawn.left < clip.left - 0.5 || drawn.right > clip.right + 0.5;
        })
        .map((path) => path.dataset.path ?? path.title),
    selector,
  );

/** Runs `walk(page, at)` in a fresh page at the smallest and the default window, in both themes. */
export async function inEachWindow(browser, url, walk) {
  for (const [width, height] of [[960, 620], [1280, 820]]) {
    for (const scheme of ["light", "dark"]) {
      const context = await browser.newContext({ colorScheme: scheme, viewport: { width, height } });
      const page = await context.newPage();
      try {
        await page.goto(url);
        await walk(page, `${width}x${height}-${scheme}`);
      } finally {
        await context.close();
      }
    }
  }
}
