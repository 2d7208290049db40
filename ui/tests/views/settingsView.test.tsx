import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { THEME_STORAGE_KEY, useThemeStore } from "../../src/stores/themeStore";
import { useViewStore } from "../../src/stores/viewStore";
import { SettingsView } from "../../src/views/settings/SettingsView";

beforeEach(() => {
  useViewStore.setState({ info: null });
  useThemeStore.setState({ theme: "dark" });
});

const selected = () =>
  [...document.querySelectorAll('[data-selected="true"]')].map((el) => el.textContent);

describe("SettingsView", () => {
  it("shows the stored choice and applies another at once", async () => {
    const user = userEvent.setup();
    render(<SettingsView />);
    expect(selected()).toEqual(["Dark"]);
    await user.click(screen.getByRole("radio", { name: "System" }));
    expect(useThemeStore.getState().theme).toBe("system");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("system");
    expect(selected()).toEqual(["System"]);
    // Pressing the selected choice again changes nothing.
    await user.click(screen.getByRole("radio", { name: "System" }));
    expect(selected()).toEqual(["System"]);
  });

  it("fills in the versions as soon as app_info answers", () => {
    render(<SettingsView />);
    expect(screen.getByText(/^Halvex/).textContent).toBe("Halvex ");
    expect(screen.getByText(/^Built-in rules v/).textContent).toBe("Built-in rules v");
    act(() =>
      useViewStore.setState({
        info: { version: "0.1.0", platform: "linux", homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile: "/home/me/.config/com.halvex.app/halvex.db" },
      }),
    );
    expect(screen.getByText(/^Halvex/).textContent).toBe("Halvex 0.1.0");
    expect(screen.getByText(/^Built-in rules v/).textContent).toBe("Built-in rules v1");
  });
});
