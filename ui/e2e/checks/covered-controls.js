// The controls of the page that a notice (toast) lies over, as laid out: each named by its role
// or tag and its name or text. A control counts with the part of it that is drawn (inside every
// box that clips it, and the window). A plain script run in the page, shared by the browser test
// (checks/layout.mjs) and the real-window test (tests/e2e/window_test.py).
function coveredControls() {
  const CONTROLS = 'button, input, select, textarea, a[href], [tabindex], [role="treeitem"], [role="checkbox"]';
  const notices = [...document.querySelectorAll('[data-slot="toast"]:not([data-exiting="true"])')]
    .map((notice) => notice.getBoundingClientRect())
    .filter((box) => box.width > 0 && box.height > 0);
  const drawnBox = (el) => {
    let { left, top, right, bottom } = el.getBoundingClientRect();
    for (let box = el.parentElement; box; box = box.parentElement) {
      if (getComputedStyle(box).overflow === "visible") continue;
      const clip = box.getBoundingClientRect();
      left = Math.max(left, clip.left);
      top = Math.max(top, clip.top);
      right = Math.min(right, clip.right);
      bottom = Math.min(bottom, clip.bottom);
    }
    return { left: Math.max(left, 0), top: Math.max(top, 0), right: Math.min(right, innerWidth), bottom: Math.min(bottom, innerHeight) };
  };
  const found = [];
  for (const control of document.querySelectorAll(CONTROLS)) {
    if (control.closest('[data-slot="toast-region"]') || getComputedStyle(control).visibility === "hidden") continue;
    const box = drawnBox(control);
    if (box.right - box.left < 1 || box.bottom - box.top < 1) continue;
    const over = notices.some((n) => n.left < box.right - 0.5 && n.right > box.left + 0.5 && n.top < box.bottom - 0.5 && n.bottom > box.top + 0.5);
    const name = (control.getAttribute("aria-label") || control.textContent || "").trim().slice(0, 40);
    if (over) found.push(`${control.getAttribute("role") || control.tagName.toLowerCase()} ${name}`);
  }
  return found;
}
