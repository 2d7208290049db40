import { toast } from "@heroui/react";

/** The short messages a store shows; the page passes `toasts`, tests a recording fake. */
export interface Notices {
  success(text: string): void;
  warning(text: string): void;
  danger(text: string): void;
}

// Looked up at each call, so that a spy set on the toast queue hears it. A success may fade;
// a warning or a failure stays until the user dismisses it (its close button, or Escape), so
// that it is never missed while the user looks elsewhere.
const UNTIL_DISMISSED = { timeout: 0 };
export const toasts: Notices = {
  success: (text) => void toast.success(text),
  warning: (text) => void toast.warning(text, UNTIL_DISMISSED),
  danger: (text) => void toast.danger(text, UNTIL_DISMISSED),
};
