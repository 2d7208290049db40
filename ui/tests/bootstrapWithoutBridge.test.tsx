import { screen, waitFor } from "@testing-library/react";
import { expect, it } from "vitest";
import { fakeColorScheme } from "./support";

it("installs the mock back end when the page has no host bridge", async () => {
  fakeColorScheme(true);
  expect(window.__HALVEX__).toBeUndefined();
  document.body.innerHTML = '<div id="root"></div>';
  await import("../src/main");

  // The first import transforms the whole interface, which takes a few seconds here.
  await waitFor(() => expect(screen.getByRole("navigation", { name: "Main" })).toBeTruthy(), { timeout: 15_000 });
  expect(window.__HALVEX__?.metadata.currentWindow.label).toBe("main");
  // The mock's app_info reaches the page: a macOS back end without a native backdrop.
  await waitFor(() => expect(document.documentElement.getAttribute("data-platform")).toBe("macos"));
  expect(document.documentElement.getAttribute("data-material")).toBe("none");
  expect(document.documentElement.className).toBe("dark");
}, 20_000);
