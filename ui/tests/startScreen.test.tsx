import { act, render, waitFor } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
// Loaded with the test file: main's own import of the interface then finds it ready.
import { App } from "../src/App";
import { readStoredTheme, THEME_STORAGE_KEY, useThemeStore } from "../src/stores/themeStore";
import { deferred, fakeColorScheme, installFakeBridge } from "./support";

const uiDir = join(__dirname, "..");
const page = new DOMParser().parseFromString(readFileSync(join(uiDir, "index.html"), "utf8"), "text/html");
const themeScript = readFileSync(join(uiDir, "public", "theme.js"), "utf8");
const linuxInfo = { version: "0.1.0", platform: "linux", homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile: "/home/me/.config/com.halvex.app/halvex.db" };

/** Markup as the browser serialises it, without the line breaks that lay out the page's HTML
 *  (between elements of a block, where they draw nothing), and with every id (and each
 *  reference to it) renamed by order of appearance: React and React Aria number their ids as
 *  they please. */
function normalised(html: string): string {
  const template = document.createElement("template");
  template.innerHTML = html;
  const walker = document.createTreeWalker(template.content, NodeFilter.SHOW_TEXT);
  const layout: Node[] = [];
  while (walker.nextNode()) if (/^\s*\n\s*$/.test(walker.currentNode.nodeValue ?? "")) layout.push(walker.currentNode);
  for (const node of layout) node.parentNode?.removeChild(node);
  let text = template.innerHTML;
  const ids = [...text.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]);
  [...new Set(ids)].forEach((id, n) => {
    text = text.split(id).join(`ID${n}`);
  });
  return text;
}

function mountedByReact(root: Element): boolean {
  const first = root.firstElementChild;
  return first !== null && Object.keys(first).some((key) => key.startsWith("__reactFiber"));
}

afterEach(() => {
  document.documentElement.removeAttribute("class");
  document.documentElement.removeAttribute("data-theme");
  document.documentElement.removeAttribute("style");
});

describe("the start screen in the page's HTML", () => {
  it("is what React draws when it takes over, with the app info answered late", async () => {
    fakeColorScheme(false);
    const info = deferred<unknown>();
    const bridge = installFakeBridge((cmd) => (cmd === "app_info" ? info.promise.then(() => linuxInfo) : null));
    const staticScreen = page.getElementById("root")!.innerHTML;
    expect(staticScreen).toContain("See where your space goes");
    document.body.innerHTML = `<div id="root">${staticScreen}</div>`;
    const root = document.getElementById("root")!;
    // Every state #root passes through, as each batch of changes leaves it.
    const states: string[] = [];
    const observer = new MutationObserver(() => states.push(root.innerHTML));
    observer.observe(root, { childList: true, subtree: true, attributes: true, characterData: true });

    await import("../src/main");
    // The interface has asked for the app info and every module it loads is in: from here it
    // can only wait for the answer, and the page's own screen stays.
    await waitFor(() => expect(vi.mocked(bridge.invoke).mock.calls.some(([cmd]) => cmd === "app_info")).toBe(true));
    await vi.dynamicImportSettled();
    expect(mountedByReact(root)).toBe(false);
    // The answer, then everything React does on it: act returns once React has no work left.
    await act(async () => {
      info.resolve(null);
      await expect.poll(() => mountedByReact(root)).toBe(true);
    });
    expect(document.documentElement.getAttribute("data-platform")).toBe("linux");
    observer.disconnect();

    expect(states.length).toBeGreaterThan(0);
    for (const state of new Set(states)) expect(normalised(state)).toBe(normalised(staticScreen));
  });
});

describe("a press on the page's own start screen before the interface has loaded", () => {
  it("is pressed again on the interface's button once it is drawn", { timeout: 60_000 }, async () => {
    vi.resetModules(); // a fresh page: main, its stores and the interface load anew
    fakeColorScheme(false);
    const info = deferred<unknown>();
    const bridge = installFakeBridge((cmd) => {
      if (cmd === "app_info") return info.promise.then(() => linuxInfo);
      return cmd === "start_scan" ? new Promise(() => {}) : null;
    });
    document.body.innerHTML = `<div id="root">${page.getElementById("root")!.innerHTML}</div>`;
    const root = document.getElementById("root")!;

    await import("../src/main");
    [...root.querySelectorAll("button")].find((b) => b.textContent === "Scan my home folder")!.click();
    expect(mountedByReact(root)).toBe(false);
    info.resolve(null);

    await waitFor(() => expect(vi.mocked(bridge.invoke).mock.calls.filter(([cmd]) => cmd === "start_scan")).toHaveLength(1));
    const [, args] = vi.mocked(bridge.invoke).mock.calls.find(([cmd]) => cmd === "start_scan")!;
    expect(args).toMatchObject({ root: "/home/me" });
  });
});

describe("the theme script that runs before the first paint", () => {
  it.each([
    { stored: null, systemDark: false },
    { stored: null, systemDark: true },
    { stored: "dark", systemDark: false },
    { stored: "light", systemDark: true },
    { stored: "system", systemDark: true },
    { stored: "purple", systemDark: false },
  ])("applies the theme the interface then keeps (stored $stored, system dark $systemDark)", ({ stored, systemDark }) => {
    fakeColorScheme(systemDark);
    installFakeBridge((cmd) => (cmd === "app_info" ? linuxInfo : null));
    if (stored !== null) localStorage.setItem(THEME_STORAGE_KEY, stored);
    const html = document.documentElement;
    new Function(themeScript)();
    const before = [html.className, html.getAttribute("data-theme"), html.style.colorScheme];
    expect(before[0]).toMatch(/^(light|dark)$/);

    // The interface reads the stored choice as its code loads, after the script has run.
    useThemeStore.setState({ theme: readStoredTheme() });
    render(<App />);
    expect([html.className, html.getAttribute("data-theme"), html.style.colorScheme]).toEqual(before);
  });

  it("is the page's first script, a classic one that the page waits for", () => {
    const first = page.querySelector("script");
    expect(first?.getAttribute("src")).toBe("/theme.js");
    expect(first?.hasAttribute("type") || first?.hasAttribute("async") || first?.hasAttribute("defer")).toBe(false);
    expect(first?.parentElement?.tagName).toBe("HEAD");
  });
});
