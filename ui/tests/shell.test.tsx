import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../src/App";
import type { HostBridge } from "../src/bridge/host";
import type { AppInfo, ScanSummary } from "../src/bridge/types";
import { formatSize, setSizePlatform } from "../src/lib/format";
import { useScanStore } from "../src/stores/scanStore";
import { readStoredTheme, THEME_STORAGE_KEY, useThemeStore } from "../src/stores/themeStore";
import { useViewStore } from "../src/stores/viewStore";
import { deferred, fakeColorScheme, installFakeBridge, removeBridge } from "./support";

const html = document.documentElement;

function resetPage() {
  html.className = "";
  for (const name of ["data-theme", "data-material", "data-platform", "style"]) html.removeAttribute(name);
  useViewStore.setState({ view: "scan", info: null });
  useThemeStore.setState({ theme: "system" });
  useScanStore.setState({ summary: null });
  setSizePlatform("macos");
}

beforeEach(resetPage);
afterEach(removeBridge);

describe("reading the stored theme", () => {
  it.each([
    [null, "system"],
    ["light", "light"],
    ["dark", "dark"],
    ["system", "system"],
    ["Dark", "system"],
    ["blue", "system"],
  ])("stored %s reads as %s", (stored, choice) => {
    if (stored !== null) localStorage.setItem(THEME_STORAGE_KEY, stored);
    expect(readStoredTheme()).toBe(choice);
  });

  it("reads system when local storage is unavailable", () => {
    const original = Object.getOwnPropertyDescriptor(window, "localStorage")!;
    Object.defineProperty(window, "localStorage", {
      configurable: true,
      get() {
        throw new DOMException("denied", "SecurityError");
      },
    });
    try {
      expect(readStoredTheme()).toBe("system");
      expect(() => useThemeStore.getState().setTheme("dark")).not.toThrow();
      expect(useThemeStore.getState().theme).toBe("dark");
    } finally {
      Object.defineProperty(window, "localStorage", original);
    }
  });

  it("stores every choice literally, system included", () => {
    useThemeStore.getState().setTheme("dark");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("dark");
    useThemeStore.getState().setTheme("system");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("system");
    expect(readStoredTheme()).toBe("system");
  });
});

describe("App", () => {
  let bridge: HostBridge;
  const info: AppInfo = { version: "0.1.0", platform: "windows", homeDir: "C:\\Users\\me", rulesVersion: 3, material: "mica", historyFile: "C:\\Users\\me\\AppData\\Roaming\\com.halvex.app\\halvex.db" };
  let infoAnswer: ReturnType<typeof deferred<AppInfo>>;

  beforeEach(() => {
    infoAnswer = deferred<AppInfo>();
    bridge = installFakeBridge((cmd) => (cmd === "app_info" ? infoAnswer.promise : null));
  });

  const themeCalls = () =>
    (bridge.invoke as unknown as { mock: { calls: unknown[][] } }).mock.calls
      .filter(([cmd]) => cmd === "plugin:window|set_theme")
      .map(([, args]) => args);

  it("follows the system theme on a first start and hands the window back to the system", () => {
    fakeColorScheme(true);
    render(<App />);
    expect(html.classList.contains("dark")).toBe(true);
    expect(html.getAttribute("data-theme")).toBe("dark");
    expect(html.style.colorScheme).toBe("dark");
    expect(themeCalls()).toEqual([{ label: "main", value: null }]);
  });

  it("keeps an explicit choice over system changes until system is chosen again", async () => {
    const system = fakeColorScheme(true);
    render(<App />);
    act(() => useThemeStore.getState().setTheme("light"));
    expect(html.className).toBe("light");
    expect(themeCalls().at(-1)).toEqual({ label: "main", value: "light" });

    system.set(false);
    system.set(true);
    expect(html.className).toBe("light");

    act(() => useThemeStore.getState().setTheme("system"));
    expect(html.className).toBe("dark");
    expect(themeCalls().at(-1)).toEqual({ label: "main", value: null });
    system.set(false);
    expect(html.className).toBe("light");
  });

  it("still applies the theme when the window cannot be told", () => {
    fakeColorScheme(false);
    removeBridge();
    expect(() => render(<App />)).not.toThrow();
    expect(html.className).toBe("light");
  });

  it("marks the document and switches the size base once app_info answers", async () => {
    fakeColorScheme(false);
    render(<App />);
    expect(html.hasAttribute("data-material")).toBe(false);
    expect(formatSize(1024)).toBe("1.0 KB");
    expect(formatSize(1000)).toBe("1.0 KB");

    await act(async () => infoAnswer.resolve(info));
    expect(html.getAttribute("data-material")).toBe("mica");
    expect(html.getAttribute("data-platform")).toBe("windows");
    expect(useViewStore.getState().info).toEqual(info);
    expect(formatSize(1000)).toBe("1000 B");
    const appInfoCalls = (bridge.invoke as unknown as { mock: { calls: unknown[][] } }).mock.calls.filter(
      ([cmd]) => cmd === "app_info",
    );
    expect(appInfoCalls).toHaveLength(1);
  });

  it("keeps its defaults when app_info fails", async () => {
    fakeColorScheme(false);
    render(<App />);
    await act(async () => infoAnswer.reject("boom"));
    expect(html.hasAttribute("data-material")).toBe(false);
    expect(useViewStore.getState().info).toBeNull();
  });

  it("shows one view at a time and marks the active entry", async () => {
    fakeColorScheme(false);
    const user = userEvent.setup();
    render(<App />);
    const nav = screen.getByRole("navigation", { name: "Main" });
    // Disk Usage opens on its start screen, which has no view header.
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("See where your space goes");
    expect(screen.getByRole("button", { name: "Disk Usage" }).getAttribute("aria-current")).toBe("page");

    for (const label of ["Scan History", "Duplicates", "Uninstaller", "Settings"]) {
      await user.click(screen.getByRole("button", { name: label }));
      expect(screen.getAllByRole("heading", { level: 1 }).map((h) => h.textContent)).toEqual([label]);
      expect(nav.querySelectorAll('[aria-current="page"]')).toHaveLength(1);
      expect(screen.getByRole("button", { name: label }).getAttribute("aria-current")).toBe("page");
      // Icons sit beside their labels: none may show up as an unnamed image.
      const exposed = [...document.querySelectorAll("svg")].filter((svg) => !svg.closest('[aria-hidden="true"]'));
      expect(exposed.map((svg) => svg.parentElement?.outerHTML.slice(0, 80))).toEqual([]);
    }
  });

  it("shows the reclaimable chip only while a summary is loaded", async () => {
    fakeColorScheme(false);
    render(<App />);
    expect(screen.queryByText(/safe to remove/)).toBeNull();

    const summary = {
      reclaimableBytes: 12_300_000_000,
      root: { name: "Downloads", path: "/home/me/Downloads" },
    } as ScanSummary;
    act(() => useScanStore.setState({ summary }));
    expect(screen.getByText("12.3 GB safe to remove")).toBeTruthy();
    const where = screen.getByText("in Downloads");
    expect(where.getAttribute("title")).toBe("/home/me/Downloads");

    // A folder that could not be read offers no space, rather than 0 B.
    act(() => useScanStore.setState({ summary: { ...summary, reclaimableBytes: 0, root: { ...summary.root, issue: "permissionDenied" } } }));
    expect(screen.getByText("Could not be read")).toBeTruthy();
    expect(screen.queryByText(/safe to remove/)).toBeNull();

    act(() => useScanStore.setState({ summary: null }));
    await waitFor(() => expect(screen.queryByText(/safe to remove|Could not be read/)).toBeNull());
  });

  it("marks the empty window areas as drag regions, not the controls", () => {
    fakeColorScheme(false);
    render(<App />);
    const nav = screen.getByRole("navigation", { name: "Main" });
    expect(nav.getAttribute("data-halvex-drag-region")).toBe("true");
    const marked = document.querySelectorAll('[data-halvex-drag-region="true"]');
    // The sidebar, its spacer, brand row and filler, and the strip across the main area.
    expect(marked).toHaveLength(5);
    for (const element of marked) expect(element.tagName).not.toBe("BUTTON");
  });
});

describe("AppearancePanel", () => {
  it("shows the stored choice and switches the page and the window", async () => {
    const bridge = installFakeBridge(() => new Promise(() => {}));
    const system = fakeColorScheme(true);
    localStorage.setItem(THEME_STORAGE_KEY, "dark");
    useThemeStore.setState({ theme: readStoredTheme() });
    const user = userEvent.setup();
    render(<App />);
    await user.click(screen.getByRole("button", { name: "Settings" }));

    const selected = () => screen.getAllByRole("radio").filter((r) => r.getAttribute("aria-checked") === "true");
    expect(selected().map((r) => r.textContent)).toEqual(["Dark"]);

    system.set(false);
    await user.click(screen.getByRole("radio", { name: "System" }));
    expect(html.className).toBe("light");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("system");
    const calls = (bridge.invoke as unknown as { mock: { calls: unknown[][] } }).mock.calls;
    expect(calls.at(-1)).toEqual(["plugin:window|set_theme", { label: "main", value: null }]);
    expect(selected().map((r) => r.textContent)).toEqual(["System"]);
  });
});
