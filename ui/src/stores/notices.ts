import { toast } from "@heroui/react";

/** The short messages a store shows; the page passes `toasts`, tests a recording fake. */
export interface Notices {
  success(text: string): void;
  warning(text: string): void;
  danger(text: string): void;
}

type Kind = keyof Notices;

// A success may fade; a warning or a failure stays until the user dismisses it (its close
// button, or Escape), so that it is never missed while the user looks elsewhere.
const TIMEOUT: Record<Kind, number> = { success: 4000, warning: 0, danger: 0 };

/**
 * The notices of the page, through the toast queue's public calls. A notice is shown once: the
 * same words said again while they show add no second notice (three refused ticks are one "At
 * least one copy must be kept."), which would only take the view's room; a success said again
 * shows for its full time from now.
 */
function createNotices(): Notices {
  // The notices shown now (not on their way out), by kind and text, with the key the queue gave
  // each. One leaves as it is closed, by its button, Escape or its timeout: the queue calls its
  // `onClose` then, as its exit begins.
  const shown = new Map<string, string>();
  const inQueue = (key: string) => toast.getQueue().visibleToasts.some((queued) => queued.key === key);

  const say = (kind: Kind, text: string) => {
    const id = `${kind}\u0000${text}`;
    const onClose = () => {
      if (shown.get(id) === key) shown.delete(id);
    };
    let key = shown.get(id);
    if (key !== undefined && inQueue(key)) {
      if (TIMEOUT[kind] > 0) toast.update(key, text, { variant: kind, timeout: TIMEOUT[kind], onClose });
      return;
    }
    // Looked up at each call, so that a spy set on the toast queue hears it.
    key = toast[kind](text, { timeout: TIMEOUT[kind], onClose });
    shown.set(id, key);
  };

  return {
    success: (text) => say("success", text),
    warning: (text) => say("warning", text),
    danger: (text) => say("danger", text),
  };
}

export const toasts: Notices = createNotices();
