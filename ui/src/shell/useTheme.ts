import { useEffect, useLayoutEffect, useSyncExternalStore } from "react";
import { getCurrentWindow } from "../bridge/window";
import { DARK_QUERY, effectiveTheme, useThemeStore, type ThemeChoice } from "../stores/themeStore";

function subscribeSystemDark(onChange: () => void): () => void {
  const query = window.matchMedia(DARK_QUERY);
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}

const systemPrefersDark = () => window.matchMedia(DARK_QUERY).matches;

function applyToDocument(theme: "light" | "dark"): void {
  const html = document.documentElement;
  html.classList.remove("light", "dark");
  html.classList.add(theme);
  html.setAttribute("data-theme", theme);
  html.style.colorScheme = theme;
}

function tellWindow(choice: ThemeChoice): void {
  try {
    getCurrentWindow()
      .setTheme(choice === "system" ? null : choice)
      .catch(() => {});
  } catch {
    // No window to tell (no host bridge metadata): the page's own theme still applies.
  }
}

/** Keeps the document and the native window in step with the theme choice and the system. */
export function useTheme(): void {
  const choice = useThemeStore((s) => s.theme);
  const systemDark = useSyncExternalStore(subscribeSystemDark, systemPrefersDark);
  const theme = effectiveTheme(choice, systemDark);

  useLayoutEffect(() => applyToDocument(theme), [theme]);
  useEffect(() => tellWindow(choice), [choice]);
}
