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

/** A dialog (or overlay) playing its closing animation; focus waits until it has gone. */
const CLOSING = '[data-exiting="true"]';
/** An open dialog of the page, whose keys only work while focus is inside it. */
const DIALOG = '[data-slot="modal-dialog"], [data-slot="alert-dialog-dialog"]';
/** How long to wait for a target to be drawn, in frames, before giving up. */
const PATIENCE_FRAMES = 600;

/** The open dialog on top, which stays open after another closed over it. */
function topDialog(): HTMLElement | null {
  const open = [...document.querySelectorAll<HTMLElement>(DIALOG)].filter((d) => !d.closest("[inert]"));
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

/**
 * Brings keyboard focus to `target` once whatever took it away has gone: each frame it waits
 * while a dialog is still closing or the target is not drawn yet, then focuses the target if
 * focus has fallen to the page. A target behind a dialog that stays open gives way to that
 * dialog, so its keys work. Focus resting anywhere else is the user's or the dialog's own
 * return, and is left alone, but for the first control of the target's own dialog (see
 * `fallbackInOwnDialog`).
 */
export function returnFocus(target: () => HTMLElement | null | undefined): void {
  let frames = 0;
  const attempt = () => {
    const el = target();
    if (document.querySelector(CLOSING) !== null || !el?.isConnected) {
      frames += 1;
      if (frames < PATIENCE_FRAMES) requestAnimationFrame(attempt);
      return;
    }
    if (!focusLost() && !fallbackInOwnDialog(el)) return;
    const over = el.closest("[inert]") ? topDialog() : null;
    (over ?? el).focus();
  };
  requestAnimationFrame(attempt);
}
