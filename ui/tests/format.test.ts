import { afterEach, describe, expect, it } from "vitest";
import type { Platform } from "../src/bridge/types";
import { baseName, countOf, formatCount, formatDate, formatDuration, formatSize, setSizePlatform } from "../src/lib/format";
import { useViewStore } from "../src/stores/viewStore";

afterEach(() => setSizePlatform("macos"));

describe("formatSize", () => {
  const PB1024 = 1024 ** 5;
  it.each([
    [0, "0 B"],
    [999, "999 B"],
    [1_000, "1.0 KB"],
    [1_023, "1.0 KB"],
    [1_024, "1.0 KB"],
    [99_949, "99.9 KB"],
    [99_950, "100.0 KB"],
    [100_000, "100 KB"],
    [999_999, "1000 KB"],
    [5_000_000, "5.0 MB"],
    [12_345_678_901, "12.3 GB"],
    [2_048 * 1e15, "2048 PB"],
  ])("base 1000: %d bytes read %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it.each([
    [1_000, "1000 B"],
    [1_023, "1023 B"],
    [1_024, "1.0 KB"],
    [102_359, "100.0 KB"],
    [102_400, "100 KB"],
    [1_048_064, "1024 KB"],
    [5_000_000, "4.8 MB"],
    [2_048 * PB1024, "2048 PB"],
  ])("base 1024 on windows: %d bytes read %s", (bytes, text) => {
    setSizePlatform("windows");
    expect(formatSize(bytes)).toBe(text);
  });

  it("takes other decimal counts below 100 units only", () => {
    expect(formatSize(1_234_567, 2)).toBe("1.23 MB");
    expect(formatSize(123_456_789, 2)).toBe("123 MB");
    expect(formatSize(1_500, 0)).toBe("2 KB");
  });

  it("uses base 1000 for every platform but windows", () => {
    setSizePlatform("linux");
    expect(formatSize(1_024)).toBe("1.0 KB");
    expect(formatSize(1_000)).toBe("1.0 KB");
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "0 ms"],
    [850, "850 ms"],
    [999, "999 ms"],
    [1_000, "1.0 s"],
    [12_345, "12.3 s"],
    [59_960, "60.0 s"],
    [60_000, "1 min 0 s"],
    [125_000, "2 min 5 s"],
    [119_600, "2 min 0 s"],
    [3_599_500, "60 min 0 s"],
  ])("%d ms reads %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe("formatCount and formatDate", () => {
  // The tests run with the en-US locale in UTC (see vite.config.ts).
  it("groups digits by the locale", () => {
    expect(formatCount(1_234_567)).toBe("1,234,567");
    expect(formatCount(0)).toBe("0");
  });

  it("shows a medium date with a short time, and a dash for no time", () => {
    expect(formatDate(1_796_400_300).replace(/\s/g, " ")).toBe("Dec 4, 2026, 4:05 PM");
    expect(formatDate(1_796_400_307, true).replace(/\s/g, " ")).toBe("Dec 4, 2026, 4:05:07 PM");
    expect(formatDate(0)).toBe("—");
    expect(formatDate(null)).toBe("—");
    expect(formatDate()).toBe("—");
  });
});

describe("baseName", () => {
  it.each([
    ["C:\\Users\\me\\notes.txt", "notes.txt", "windows"],
    ["C:\\", "C:", "windows"],
    ["C:\\Temp\\", "Temp", "windows"],
    ["/home/me/Downloads", "Downloads"],
    ["/home/me/", "me"],
    ["/", "/"],
    ["", ""],
    ["/home/me/a\\b.txt", "a\\b.txt"], // a character of the name on Linux
  ] as [string, string, Platform?][])("of %s is %s", (path, name, platform = "linux") => {
    useViewStore.setState({ info: { version: "0.1.0", platform, homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile: "/home/me/.config/com.halvex.app/halvex.db" } });
    expect(baseName(path)).toBe(name);
  });
});

describe("countOf", () => {
  it.each([
    [0, "file", undefined, "0 files"],
    [1, "file", undefined, "1 file"],
    [2, "folder", undefined, "2 folders"],
    [1_204, "file", undefined, "1,204 files"],
    [1, "duplicate copy", "duplicate copies", "1 duplicate copy"],
    [3, "duplicate copy", "duplicate copies", "3 duplicate copies"],
  ])("%d with %s reads %s", (count, singular, plural, text) => {
    expect(countOf(count, singular, plural)).toBe(text);
  });
});
