import { cleanup } from "@testing-library/react";
import { afterEach, vi } from "vitest";

// jsdom lacks what React Aria's overlays and toasts reach for.
if (!globalThis.CSS?.escape) {
  globalThis.CSS = { ...(globalThis.CSS ?? {}), escape: (value: string) => value.replace(/[^\w-]/g, "\\$&") } as typeof CSS;
}
if (!globalThis.ResizeObserver) {
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});
