import { screen, waitFor } from "@testing-library/react";
import { expect, it, vi } from "vitest";
// Loaded with the test file, not inside the test: main's own import of the interface then finds
// it ready, and the test times the start-up alone.
import "../src/App";
import { fakeColorScheme, installFakeBridge } from "./support";

const mockModule = vi.hoisted(() => ({ loaded: false }));
vi.mock("../src/mock/mockBackend", () => {
  mockModule.loaded = true;
  return { installMockBackend: () => {} };
});

it("starts the page on the host bridge without loading the mock", async () => {
  fakeColorScheme(false);
  const bridge = installFakeBridge((cmd) =>
    cmd === "app_info" ? { version: "0.1.0", platform: "linux", homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile: "/home/me/.config/com.halvex.app/halvex.db" } : null,
  );
  document.body.innerHTML = '<div id="root"></div>';
  await import("../src/main");
  await waitFor(() => expect(screen.getByRole("navigation", { name: "Main" })).toBeTruthy());
  await waitFor(() => expect(document.documentElement.getAttribute("data-platform")).toBe("linux"));
  // Asked by the entry while the interface loads, and not once more by the App it mounts.
  expect(vi.mocked(bridge.invoke).mock.calls.filter(([cmd]) => cmd === "app_info")).toEqual([["app_info", {}]]);
  expect(mockModule.loaded).toBe(false);
});
