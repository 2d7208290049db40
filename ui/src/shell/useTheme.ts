import { useEffect, useLayoutEffect } from "react";
import { getCurrentWindow } from "../bridge/window";
import { useMediaQuery } from "../lib/useMediaQuery";
import { DARK_QUERY, effectiveTheme, useThemeStore, type ThemeChoice } from "../stores/themeStore";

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
  const systemDark = useMediaQuery(DARK_QUERY);
  const theme = effectiveTheme(choice, systemDark);

  useLayoutEffect(() => applyToDocument(theme), [theme]);
  useEffect(() => tellWindow(choice), [choice]);
}
