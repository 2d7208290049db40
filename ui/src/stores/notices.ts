import { toast } from "@heroui/react";

/** The short messages a store shows; the page passes `toasts`, tests a recording fake. */
export interface Notices {
  success(text: string): void;
  warning(text: string): void;
  danger(text: string): void;
}

// Looked up at each call, so that a spy set on the toast queue hears it.
export const toasts: Notices = {
  success: (text) => void toast.success(text),
  warning: (text) => void toast.warning(text),
  danger: (text) => void toast.danger(text),
};
