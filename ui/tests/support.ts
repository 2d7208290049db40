import { act } from "@testing-library/react";
import { vi } from "vitest";
import type { Callback, HostBridge } from "../src/bridge/host";
import type { InstalledApp } from "../src/bridge/types";

/** A host bridge that records every call and lets a test answer or deliver by hand. */
export function installFakeBridge(answer: (cmd: string, args: unknown) => unknown = () => null) {
  const callbacks = new Map<number, Callback>();
  let nextId = 1;
  const bridge: HostBridge = {
    invoke: vi.fn(async (cmd: string, args?: unknown) => answer(cmd, JSON.parse(JSON.stringify(args)))),
    transformCallback: vi.fn((fn: Callback) => {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    }),
    unregisterCallback: vi.fn((id: number) => {
      callbacks.delete(id);
    }),
    runCallback: (id: number, payload: unknown) => callbacks.get(id)?.(payload),
    callbacks,
    metadata: { currentWindow: { label: "main" }, currentWebview: { windowLabel: "main", label: "main" } },
  };
  window.__HALVEX__ = bridge;
  return bridge;
}

export function removeBridge(): void {
  delete window.__HALVEX__;
  delete window.__HALVEX_EVENT_PLUGIN_INTERNALS__;
}

/**
 * The text of the part of a drawn path (PathText) that holds its last name, the part that never
 * gives way when the path is cut; null when the path has no such part.
 */
export function lastNamePart(path: HTMLElement): string | null {
  const name = path.lastElementChild;
  return name && /\bshrink-0\b/.test(name.className) ? name.textContent : null;
}

/** A controllable "(prefers-color-scheme: dark)". */
export function fakeColorScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  window.matchMedia = vi.fn(() => query as unknown as MediaQueryList);
  return {
    set(next: boolean) {
      dark = next;
      act(() => listeners.forEach((fn) => fn()));
    },
  };
}

/** A promise the test settles by hand. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Notices that record what a store showed, without a toast queue. */
export function fakeNotices() {
  let shown = 0;
  const say = () => vi.fn((_text: string) => `notice-${++shown}`);
  return { success: say(), warning: say(), danger: say(), close: vi.fn((_key: string) => {}) };
}

/** An installed app removed by its own uninstaller, with no leftovers, changed by `over`. */
export function installedApp(over: Partial<InstalledApp>): InstalledApp {
  return {
    id: "HKCU\\Thing",
    name: "Thing",
    version: null,
    publisher: null,
    bundleId: null,
    location: null,
    bytes: 0,
    method: "vendorUninstaller",
    leftovers: [],
    listId: 1,
    ...over,
  };
}
