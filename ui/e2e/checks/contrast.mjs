// Colour contrast of the text on the page as axe-core measures it (its colour-contrast rule:
// WCAG AA, 4.5:1, or 3:1 for large text).
import { createRequire } from "node:module";

const AXE_SCRIPT = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

/**
 * The page's backdrop is its theme colour under two faint glows (accent at the top left, success
 * at the bottom right), and axe cannot read text against a gradient. Text is measured three
 * times, over the plain colour and over each glow at its strongest, which bounds every point of
 * the backdrop in between.
 */
const BACKDROPS = [
  "var(--background)",
  "color-mix(in srgb, var(--accent) 14%, var(--background))",
  "color-mix(in srgb, var(--success) 10%, var(--background))",
];

/** Reasons axe leaves a text undecided that say nothing about its colours. */
const UNDECIDABLE = new Set([
  // a single character or an icon font glyph: not text to read
  "shortTextContent",
  "nonBmp",
  // a text whose colour equals its background is hidden, not shown
  "equalRatio",
]);

/** Reasons that say nothing about the colours of a text partly scrolled out of its list: the
 *  rows in view, in the same colours, are measured. */
const UNDECIDABLE_WHEN_SCROLLED_AWAY = new Set(["elmPartiallyObscured", "bgOverlap"]);

/**
 * Every text whose contrast is below AA, over each backdrop, and every text axe could not decide,
 * each once as "text: foreground on background = ratio (needs …)". With a dialog open only the
 * top dialog is read: what lies behind its backdrop cannot be used. Toasts are read on their
 * own, and hidden while the rest is read, so that nothing they cover goes undecided.
 */
export async function contrastFailures(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ path: AXE_SCRIPT });
  const found = new Set();
  try {
    for (const backdrop of BACKDROPS) {
      for (const part of ["page", "toasts"]) {
        const results = await page.evaluate(
          async ({ backdrop, part, undecidable, whenScrolledAway }) => {
            let style = document.getElementById("contrast-backdrop");
            if (!style) {
              style = document.createElement("style");
              style.id = "contrast-backdrop";
              document.head.append(style);
            }
            style.textContent =
              `body { background: ${backdrop} !important; }` +
              (part === "page" ? '[data-slot="toast-region"] { visibility: hidden !important; }' : "");
            // What is read: with a dialog open only the top one (dialogs open in order, each above
            // the last); the toasts on their own. Null when there is nothing to read.
            const readContext = () => {
              if (part === "toasts") {
                const toasts = [...document.querySelectorAll('[data-slot="toast"]')];
                return toasts.length === 0 ? null : { include: toasts };
              }
              const dialogs = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]:not([data-slot="toast"])')];
              return dialogs.length > 0 ? { include: [dialogs.at(-1)] } : document;
            };
            // A colour read while it eases (a toast fading out on its timer) is neither the
            // colour before nor after. Measure between movements, and again if anything began
            // to move while axe was reading.
            let moved = false;
            const onMove = () => (moved = true);
            const kinds = ["transitionrun", "animationstart"];
            for (const kind of kinds) document.addEventListener(kind, onMove, true);
            const moving = () => document.getAnimations().some((a) => a.playState === "running");
            let measured;
            try {
              do {
                while (moving()) await new Promise((done) => requestAnimationFrame(done));
                moved = false;
                const context = readContext();
                if (!context) return [];
                measured = await window.axe.run(context, {
                  runOnly: { type: "rule", values: ["color-contrast"] },
                  resultTypes: ["violations", "incomplete"],
                });
              } while (moved || moving());
            } finally {
              for (const kind of kinds) document.removeEventListener(kind, onMove, true);
            }
            const { violations, incomplete } = measured;
            // A text, or the row around it, cut by a box that clips it. Boxes larger than the
            // clip (the content of a scrolling list) are not rows.
            const scrolledAway = (selector) => {
              const inner = [];
              for (let el = document.querySelector(selector); el; el = el.parentElement) {
                if (inner.length > 0 && getComputedStyle(el).overflow !== "visible") {
                  const clip = el.getBoundingClientRect();
                  const cut = inner.some((box) => {
                    if (box.height > clip.height || box.width > clip.width) return false;
                    return box.top < clip.top - 0.5 || box.bottom > clip.bottom + 0.5 || box.left < clip.left - 0.5 || box.right > clip.right + 0.5;
                  });
                  if (cut) return true;
                }
                inner.push(el.getBoundingClientRect());
              }
              return false;
            };
            const decidable = (node) => {
              const reason = node.any[0]?.data?.messageKey;
              if (undecidable.includes(reason)) return false;
              return !(whenScrolledAway.includes(reason) && scrolledAway(node.target[0]));
            };
            const describe = (node) => {
              const data = node.any[0]?.data ?? {};
              const text = document.querySelector(node.target[0])?.textContent?.trim().slice(0, 48) ?? node.target.join(" ");
              return data.contrastRatio
                ? `"${text}": ${data.fgColor} on ${data.bgColor} = ${data.contrastRatio} (needs ${data.expectedContrastRatio})`
                : `"${text}": undecided (${data.messageKey ?? node.any[0]?.message})`;
            };
            return [
              ...violations.flatMap((rule) => rule.nodes.map(describe)),
              ...incomplete.flatMap((rule) => rule.nodes.filter(decidable).map(describe)),
            ];
          },
          { backdrop, part, undecidable: [...UNDECIDABLE], whenScrolledAway: [...UNDECIDABLE_WHEN_SCROLLED_AWAY] },
        );
        for (const line of results) found.add(line);
      }
    }
  } finally {
    await page.evaluate(() => document.getElementById("contrast-backdrop")?.remove());
  }
  return [...found];
}
