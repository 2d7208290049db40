// Notes where keyboard focus is at every change of the page while a delete confirmation shows
// its progress (it is busy), in window.halvexBusyFocus: "body" when focus has fallen to the
// page, else the focused element's role or tag and its name. A plain script run in the page,
// shared by the browser test (checks/layout.mjs) and the real-window test
// (tests/e2e/window_test.py).
function noteFocusWhileBusy() {
  const notes = (window.halvexBusyFocus = []);
  const note = () => {
    const busy = [...document.querySelectorAll('[role="alertdialog"]')].some((d) => d.querySelector('[role="progressbar"]'));
    if (!busy) return;
    const el = document.activeElement;
    notes.push(
      !el || el === document.body
        ? "body"
        : `${el.getAttribute("role") || el.tagName.toLowerCase()} ${(el.getAttribute("aria-label") || el.textContent || "").trim().slice(0, 30)}`,
    );
  };
  document.addEventListener("focusin", note, true);
  document.addEventListener("focusout", () => setTimeout(note, 0), true);
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true });
}
