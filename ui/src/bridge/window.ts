import { hostBridge } from "./host";
import { invoke } from "./ipc";

export type WindowTheme = "light" | "dark" | null;

/** Attribute the window shell looks for to move the window when its element is pressed. */
export const DRAG_REGION = "data-halvex-drag-region";
/** Spread onto an element to make its empty area drag the window. */
export const dragRegion = { [DRAG_REGION]: "true" } as const;

export interface AppWindow {
  label: string;
  /** null hands the native window back to the system's theme. */
  setTheme(value: WindowTheme): Promise<null>;
}

/** The window showing this page; throws when the page has no host bridge metadata. */
export function getCurrentWindow(): AppWindow {
  const label = hostBridge().metadata.currentWindow.label;
  return {
    label,
    setTheme: (value) => invoke<null>("plugin:window|set_theme", { label, value }),
  };
}
