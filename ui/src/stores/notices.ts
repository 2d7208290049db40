import { toast } from "@heroui/react";

/**
 * The short messages a store shows; the page passes `toasts`, tests a recording fake. Each
 * returns the notice's key, for `close` to take it away when what it spoke of is gone.
 */
export interface Notices {
  success(text: string): string;
  warning(text: string): string;
  danger(text: string): string;
  /** Closes the notice, unless it has gone already. */
  close(key: string): void;
}

type Kind = "success" | "warning" | "danger";

// A success may fade; a warning or a failure stays until the user dismisses it (its close
// button, or Escape), so that it is never missed while the user looks elsewhere.
const TIMEOUT: Record<Kind, number> = { success: 4000, warning: 0, danger: 0 };

/** The notice of this kind and text that shows now (not one on its way out), if any. */
function shownNotice(kind: Kind, text: string): string | null {
  const queue = toast.getQueue();
  const leaving = (queue as { getExitingKeys?: () => ReadonlySet<string> }).getExitingKeys?.() ?? new Set<string>();
  const same = queue.visibleToasts.find(
    ({ key, content }) => !leaving.has(key) && content.variant === kind && content.title === text,
  );
  return same?.key ?? null;
}

/**
 * Shows a notice once: the same words said again while they show add no second notice (three
 * refused ticks are one "At least one copy must be kept."), which would only take the view's
 * room; a success said again shows for its full time from now.
 */
function say(kind: Kind, text: string): string {
  const shown = shownNotice(kind, text);
  if (shown !== null) {
    if (TIMEOUT[kind] > 0) toast.update(shown, text, { variant: kind, timeout: TIMEOUT[kind] });
    return shown;
  }
  // Looked up at each call, so that a spy set on the toast queue hears it.
  return toast[kind](text, { timeout: TIMEOUT[kind] });
}

export const toasts: Notices = {
  success: (text) => say("success", text),
  warning: (text) => say("warning", text),
  danger: (text) => say("danger", text),
  close: (key) => toast.close(key),
};
