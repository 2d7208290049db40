import { flushSync } from "react-dom";

// Keyboard focus after the control that held it went away: a deleted row, a dialog that closed
// over a list that changed, a screen that gave way to the next. Left alone, focus falls to the
// page itself, where no key reaches a view or an open dialog.

/** Marks the element a screen offers focus to when it replaces another (see `focusHome`). */
export const FOCUS_HOME = { "data-focus-home": "" } as const;

/** Whether focus has fallen to the page itself, because the element that held it went away. */
export function focusLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body;
}

/** The first element marked with `FOCUS_HOME` that can take focus now. */
export function focusHome(): HTMLElement | null {
  const marked = document.querySelectorAll<HTMLElement>("[data-focus-home]");
  return [...marked].find((el) => !el.matches(":disabled")) ?? null;
}

/**
 * A dialog (or overlay) playing its closing animation; focus waits until it has gone. A notice
 * going away is none: it takes no focus back, and waiting for it would leave focus on the page.
 */
const CLOSING = '[data-exiting="true"]:not([data-slot="toast"])';
/** An open dialog of the page, whose keys only work while focus is inside it. */
const DIALOG = '[data-slot="modal-dialog"], [data-slot="alert-dialog-dialog"]';

/**
 * The open dialog on top, which stays open after another closed over it; null when none is open.
 * A dialog playing its closing animation is open no more.
 */
export function topDialog(): HTMLElement | null {
  const open = [...document.querySelectorAll<HTMLElement>(DIALOG)].filter((d) => !d.closest('[inert], [data-exiting="true"]'));
  return open.at(-1) ?? null;
}

/**
 * Whether focus rests elsewhere in the dialog that holds `target`. A confirmation closing over a
 * dialog whose control it came from went away hands focus, on a later frame, to the first control
 * of that dialog; the user, who was in the confirmation until now, did not put it there.
 */
function fallbackInOwnDialog(target: HTMLElement): boolean {
  const dialog = target.closest(DIALOG);
  const active = document.activeElement;
  return dialog !== null && active !== target && active !== null && dialog.contains(active);
}

/** Whether `el` can take focus now: drawn, and not behind a dialog that makes it inert. */
function focusable(el: HTMLElement): boolean {
  return el.isConnected && el.closest("[inert]") === null && !el.matches(":disabled");
}

/**
 * Keeps keyboard focus from falling to the page while an act runs: the button that started it is
 * disabled then, and focus would fall from it to the page, where no key reaches anything. Focus
 * goes to `to` (the act's Stop, or its dialog); focus resting on a control that still works stays.
 */
export function keepFocusFromFalling(to: HTMLElement | null | undefined): void {
  const active = document.activeElement;
  if (!focusLost() && !active?.matches(":disabled")) return;
  to?.focus();
}

/** `keepFocusFromFalling` for the act a dialog confirmed: focus stays in the dialog on top. */
export function keepFocusInDialog(): void {
  keepFocusFromFalling(topDialog());
}

/**
 * Brings keyboard focus to `target` once whatever took it away has gone. It waits, checking again
 * at every change of the page, while the dialog on top when it was called (the one closing) is
 * still there, another dialog is still closing, the target is not drawn, or it cannot take focus
 * yet (disabled, or inert until the dialog that covered it has let go). A target covered by a
 * dialog that stays open gives way to that dialog, so its keys work. Once the target can take
 * focus, it gets it if focus has fallen to the page; focus resting anywhere else is the user's or
 * the dialog's own return, and is left alone, but for the first control of the target's own
 * dialog (see `fallbackInOwnDialog`). Nothing here waits for a time: the page's changes drive it.
 * The wait ends once the target has focus or has given way, or, after the closing layers have
 * gone, as soon as focus comes to a live control some other way (the user's Tab or click): from
 * then on focus is the user's, and a target drawn later never takes it from them.
 */
export function returnFocus(target: () => HTMLElement | null | undefined): void {
  settleFocus(topDialog(), target);
}

/**
 * Closes the dialog on top with `close` and hands focus from it straight to `target`, in the
 * same task: the close is drawn at once (`flushSync`), which also runs the effects that let the
 * dialog beneath go (inert until then), so focus never rests on the page between the two. Where
 * the target cannot take focus yet, it goes on as `returnFocus` does.
 */
export function closeAndReturnFocus(close: () => void, target: () => HTMLElement | null | undefined): void {
  const closing = topDialog();
  flushSync(close);
  settleFocus(closing, target);
}

function settleFocus(closing: HTMLElement | null, target: () => HTMLElement | null | undefined): void {
  const layersGone = () => !closing?.isConnected && document.querySelector(CLOSING) === null;
  const settle = (): boolean => {
    if (!layersGone()) return false;
    const el = target();
    if (!el?.isConnected) return false;
    if (!focusable(el)) {
      const over = topDialog();
      if (over === null || el.closest("[inert]") === null) return false;
      if (!over.contains(document.activeElement)) over.focus();
      return true;
    }
    const active = document.activeElement;
    const stranded = active?.closest("[inert]") != null;
    if (!focusLost() && !stranded && !fallbackInOwnDialog(el)) return true;
    el.focus();
    return document.activeElement === el;
  };
  if (settle()) return;
  const stop = () => {
    observer.disconnect();
    document.removeEventListener("focusin", placedElsewhere);
  };
  const observer = new MutationObserver(() => {
    if (settle()) stop();
  });
  // Focus coming to the target itself is settled by the change that drew or freed it.
  const placedElsewhere = (event: FocusEvent) => {
    const at = event.target;
    if (!layersGone() || !(at instanceof HTMLElement) || at.closest("[inert]") !== null) return;
    const el = target();
    if (el && (at === el || fallbackInOwnDialog(el))) return;
    stop();
  };
  observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true });
  document.addEventListener("focusin", placedElsewhere);
}

/** A notice on its way out (closed, playing its exit). */
const NOTICE_LEAVING = '[data-exiting="true"]';
const NOTICE_CLOSE = '[data-slot="toast-close"]';

/**
 * Keeps focus off the page while the notices in `area` close under it: when the notice that holds
 * focus goes (its close button pressed, or Escape closing them all), focus moves on at once to the
 * close button of a notice that stays, else back to where the user was before going to the
 * notices, else to the view's home. Returns the function that stops it.
 */
export function keepFocusAsNoticesClose(area: HTMLElement): () => void {
  let before: HTMLElement | null = null;
  let inNotices = false;
  const noteWhere = (event: FocusEvent) => {
    const at = event.target;
    inNotices = at instanceof Node && area.contains(at);
    if (!inNotices && at instanceof HTMLElement && at !== document.body) before = at;
  };
  const rescue = () => {
    const active = document.activeElement;
    const leaving = active instanceof HTMLElement && area.contains(active) && active.closest(NOTICE_LEAVING) !== null;
    if (!leaving && !(focusLost() && inNotices)) return;
    const staying = [...area.querySelectorAll<HTMLElement>(NOTICE_CLOSE)].find((b) => b.closest(NOTICE_LEAVING) === null);
    // Drawn, and not in a layer on its way out.
    const back = before !== null && focusable(before) && before.getClientRects().length > 0 && before.closest(NOTICE_LEAVING) === null ? before : null;
    (staying ?? back ?? focusHome())?.focus();
  };
  document.addEventListener("focusin", noteWhere);
  const observer = new MutationObserver(rescue);
  observer.observe(area, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-exiting"] });
  return () => {
    document.removeEventListener("focusin", noteWhere);
    observer.disconnect();
  };
}

/**
 * Brings the focused control back into view inside `within` after the room around it changed (a
 * notice or a line took some of it): for a widget that names its active item (the folder tree),
 * that item, which is what the user works on. Nothing scrolls while it is wholly in view.
 */
export function keepFocusInView(within: Element): void {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement) || !within.contains(active)) return;
  const item = active.getAttribute("aria-activedescendant");
  const target = (item !== null && document.getElementById(item)) || active;
  target.scrollIntoView?.({ block: "nearest", inline: "nearest" });
}

/**
 * Keeps the focused control in view while any of the observed boxes changes size (the view as
 * notices come and go below it, the boxes inside it as lines come and go), and when focus comes
 * back to a control without scrolling to it (a menu or dialog that closed hands it back so).
 */
export function observeFocusRoom(within: Element, boxes: Element[] = [within]): () => void {
  const keep = () => keepFocusInView(within);
  within.addEventListener("focusin", keep);
  const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(keep);
  for (const box of boxes) observer?.observe(box);
  return () => {
    within.removeEventListener("focusin", keep);
    observer?.disconnect();
  };
}
