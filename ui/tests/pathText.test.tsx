import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { PathText, splitPath } from "../src/components/PathText";
import type { AppInfo, Platform } from "../src/bridge/types";
import { useViewStore } from "../src/stores/viewStore";
import { lastNamePart } from "./support";

const INFO: AppInfo = { version: "0.1.0", platform: "linux", homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile: "/home/me/.config/com.halvex.app/halvex.db" };

describe("PathText", () => {
  it.each([
    ["projects/webapp/node_modules/.cache", "projects/webapp/node_modules/", ".cache"],
    ["/home/me/gpg-backup-2026.tar", "/home/me/", "gpg-backup-2026.tar"],
    ["Movies", "", "Movies"],
    ["/", "", "/"],
    ["/data/", "", "/data/"],
    // A backslash is a character of a name on Linux and macOS, a separator on Windows only.
    ["/home/me/a\\b.txt", "/home/me/", "a\\b.txt"],
    ["C:\\Users\\me\\a b.txt", "C:\\Users\\me\\", "a b.txt", "windows"],
    ["C:\\Users/me\\a b.txt", "C:\\Users/", "me\\a b.txt", "linux"],
  ] as [string, string, string, Platform?][])("splits %s before its last name", (path, head, name, platform = "linux") => {
    useViewStore.setState({ info: { ...INFO, platform } });
    expect(splitPath(path)).toEqual({ head, name });
  });

  it("keeps the last name in a part of its own that never gives way first, the whole path as tooltip", () => {
    render(<PathText path="projects/webapp/node_modules/ leading blank" />);
    const whole = screen.getByTitle("projects/webapp/node_modules/ leading blank");
    expect(whole.textContent).toBe("projects/webapp/node_modules/ leading blank");
    const [head, name] = [...whole.children] as HTMLElement[];
    expect(head.className).toMatch(/\bmin-w-0\b/);
    expect(name.textContent).toBe(" leading blank");
    expect(name.className).toMatch(/\bshrink-0\b/);
    expect(name.className).toMatch(/\bwhitespace-pre\b/);
    // The folders above give way from their start, so the nearest ones stay beside the name.
    expect(head.className).toMatch(/\bpath-head\b/);
    expect(lastNamePart(whole)).toBe(" leading blank");
  });

  it("can show the path inside a searched folder, with the whole path as tooltip", () => {
    render(<PathText path="/home/me/Pictures/Holiday/IMG_2041.jpg" shown="Pictures/Holiday/IMG_2041.jpg" />);
    const whole = screen.getByTitle("/home/me/Pictures/Holiday/IMG_2041.jpg");
    expect(whole.textContent).toBe("Pictures/Holiday/IMG_2041.jpg");
    expect(lastNamePart(whole)).toBe("IMG_2041.jpg");
  });
});
