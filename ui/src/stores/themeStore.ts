import { createStore } from "./createStore";

export type ThemeChoice = "system" | "light" | "dark";
export type EffectiveTheme = "light" | "dark";

export const THEME_STORAGE_KEY = "heroui-theme";
export const DARK_QUERY = "(prefers-color-scheme: dark)";

/** The stored choice; anything but exactly "light" or "dark", or no storage at all, is "system". */
export function readStoredTheme(): ThemeChoice {
  try {
    const stored = window.localStorage.getItem(THEME_STORAGE_KEY);
    return stored === "light" || stored === "dark" ? stored : "system";
  } catch {
    return "system";
  }
}

function storeTheme(choice: ThemeChoice): void {
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, choice);
  } catch {
    // Without storage the choice lasts until the page reloads.
  }
}

export function effectiveTheme(choice: ThemeChoice, systemDark: boolean): EffectiveTheme {
  if (choice === "system") return systemDark ? "dark" : "light";
  return choice;
}

interface ThemeState {
  theme: ThemeChoice;
  setTheme(theme: ThemeChoice): void;
}

export const useThemeStore = createStore<ThemeState>((set) => ({
  theme: readStoredTheme(),
  setTheme: (theme) => {
    storeTheme(theme);
    set({ theme });
  },
}));
