import { screen, waitFor } from "@testing-library/react";
import { expect, it } from "vitest";
// Loaded with the test file, not inside the test: main's own imports of the interface and the
// mock then find them ready, and the test times the start-up alone. Loading the mock's module
// installs nothing; main does that.
import "../src/App";
import "../src/mock/mockBackend";
import { fakeColorScheme } from "./support";

it("installs the mock back end when the page has no host bridge", async () => {
  fakeColorScheme(true);
  expect(window.__HALVEX__).toBeUndefined();
  document.body.innerHTML = '<div id="root"></div>';
  await import("../src/main");
  await waitFor(() => expect(screen.getByRole("navigation", { name: "Main" })).toBeTruthy());
  expect(window.__HALVEX__?.metadata.currentWindow.label).toBe("main");
  // The mock's app_info reaches the page: a macOS back end without a native backdrop.
  await waitFor(() => expect(document.documentElement.getAttribute("data-platform")).toBe("macos"));
  expect(document.documentElement.getAttribute("data-material")).toBe("none");
  expect(document.documentElement.className).toBe("dark");
});
