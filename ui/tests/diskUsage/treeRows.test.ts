import { describe, expect, it } from "vitest";
import type { NodeView, Platform } from "../../src/bridge/types";
import { useViewStore } from "../../src/stores/viewStore";
import { buildTreeRows, selectedNodes, type TreeSource } from "../../src/views/diskUsage/tree/buildTreeRows";
import { relativeToRoot } from "../../src/lib/relativeToRoot";
import { partialScanNotice } from "../../src/views/diskUsage/ScanSummaryPanel";
import { node, summaryOf } from "./fixtures";

const many = (count: number, from = 100) => Array.from({ length: count }, (_, i) => node(from + i));

function source(children: [number, NodeView[]][], extra: Partial<TreeSource> = {}): TreeSource {
  return { summary: summaryOf(), children: new Map(children), expanded: new Set(), shown: new Map(), ...extra };
}

const shape = (rows: ReturnType<typeof buildTreeRows>) =>
  rows.map((row) =>
    row.kind === "node" ? `${row.node.id}@${row.depth}` : row.kind === "more" ? `more(${row.parentId},${row.hidden})@${row.depth}` : `loading(${row.parentId})@${row.depth}`,
  );

describe("buildTreeRows", () => {
  it("has no rows without a summary and one loading row before the root's children arrive", () => {
    expect(buildTreeRows({ ...source([]), summary: null })).toEqual([]);
    expect(shape(buildTreeRows(source([])))).toEqual(["loading(0)@0"]);
  });

  it("visits expanded folders depth first with their own total as the parent total", () => {
    const a = node(1, { childCount: 2, totalBytes: 5000 });
    const rows = buildTreeRows(
      source(
        [
          [0, [a, node(2, { childCount: 1 })]],
          [1, [node(11, { childCount: 1 }), node(12)]],
          [11, [node(111)]],
        ],
        { expanded: new Set([1, 11]) },
      ),
    );
    expect(shape(rows)).toEqual(["1@0", "11@1", "111@2", "12@1", "2@0"]);
    expect(rows.map((row) => (row.kind === "node" ? row.parentTotal : -1))).toEqual([100_000, 5000, 11_000, 5000, 100_000]);
  });

  it("shows an expanded folder that is not cached yet as loading, and nothing under one that lost its sub-folders", () => {
    const rows = buildTreeRows(
      source([[0, [node(1, { childCount: 3 }), node(2, { childCount: 0 })]], [2, [node(21)]]], {
        expanded: new Set([1, 2]),
      }),
    );
    expect(shape(rows)).toEqual(["1@0", "loading(1)@1", "2@0"]);
  });

  it("keeps the expansion of a folder inside a collapsed one without drawing it", () => {
    const tree: [number, NodeView[]][] = [
      [0, [node(1, { childCount: 1 })]],
      [1, [node(11, { childCount: 1 })]],
      [11, [node(111)]],
    ];
    expect(shape(buildTreeRows(source(tree, { expanded: new Set([11]) })))).toEqual(["1@0"]);
    expect(shape(buildTreeRows(source(tree, { expanded: new Set([1, 11]) })))).toEqual(["1@0", "11@1", "111@2"]);
  });

  it.each([
    [501, undefined, 500, 1],
    [1200, undefined, 500, 700],
    [1200, 1000, 1000, 200],
    [1200, 1500, 1200, 0],
  ])("of %i cached sub-folders with %s shown draws %i rows and hides %i", (cached, shownCount, drawn, hidden) => {
    const shown = new Map(shownCount === undefined ? [] : [[0, shownCount]]);
    const rows = buildTreeRows(source([[0, many(cached)]], { shown }));
    expect(rows.filter((row) => row.kind === "node")).toHaveLength(drawn);
    const more = rows.filter((row) => row.kind === "more");
    expect(more).toEqual(hidden === 0 ? [] : [{ kind: "more", parentId: 0, depth: 0, hidden }]);
  });
});

describe("selectedNodes", () => {
  it("keeps the tick order, looks ids up in every cached list and drops ids without a record", () => {
    const children = new Map([
      [0, [node(1), node(2)]],
      [1, [node(11)]],
    ]);
    expect(selectedNodes(new Set([11, 7, 2]), children).map((n) => n.id)).toEqual([11, 2]);
  });

  it("leaves out folders inside another ticked folder, however deep and in whatever tick order", () => {
    const children = new Map([
      [0, [node(1), node(2)]],
      [1, [node(11), node(12)]],
      [11, [node(111)]],
    ]);
    const ids = (ticked: number[]) => selectedNodes(new Set(ticked), children).map((n) => n.id);
    expect(ids([111, 2, 1])).toEqual([2, 1]);
    expect(ids([11, 111, 12])).toEqual([11, 12]);
    expect(ids([111, 12])).toEqual([111, 12]);
  });
});

describe("relativeToRoot", () => {
  it.each([
    ["/home/me/Library/Caches", "/home/me", "Library/Caches"],
    ["C:\\Users\\me\\AppData", "C:\\Users\\me", "AppData", "windows"],
    ["C:\\Temp", "C:\\", "Temp", "windows"],
    ["/Temp", "/", "Temp"],
    ["/home/me", "/home/me", "/home/me"],
    ["/elsewhere/x", "/home/me", "/elsewhere/x"],
    ["/Home/Me/x", "/home/me", "/Home/Me/x"],
  ] as [string, string, string, Platform?][])("labels %s below %s as %s", (path, root, label, platform = "linux") => {
    useViewStore.setState({ info: { version: "0.1.0", platform, homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile: "/home/me/.config/com.halvex.app/halvex.db" } });
    expect(relativeToRoot(path, root)).toBe(label);
  });
});

describe("partialScanNotice", () => {
  it.each([
    [{}, "linux", null],
    [{ cancelled: true }, "linux", "Scan was stopped early; sizes are partial. "],
    [{ unreadableDirs: 1234 }, "windows", "1,234 folders could not be read."],
    [{ unreadableDirs: 1 }, "linux", "1 folder could not be read."],
    [
      { cancelled: true, unreadableDirs: 3 },
      "linux",
      "Scan was stopped early; sizes are partial. 3 folders could not be read.",
    ],
    [
      { unreadableDirs: 3 },
      "macos",
      "3 folders could not be read. Grant Full Disk Access in System Settings › Privacy & Security to include them.",
    ],
  ])("for %o on %s reads %j", (extra, platform, text) => {
    expect(partialScanNotice(summaryOf(extra), platform)).toBe(text);
  });
});
