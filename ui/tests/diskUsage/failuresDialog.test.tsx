import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import type { DeleteReport } from "../../src/bridge/types";
import { FailuresDialog } from "../../src/components/FailuresDialog";
import { lastNamePart } from "../support";

const report = (paths: string[], extra: Partial<DeleteReport> = {}): DeleteReport => ({
  bytesFreed: 2_500_000,
  filesDeleted: 3,
  foldersDeleted: 1,
  failures: paths.map((path) => ({ path, reason: "inUse", message: "The file is open elsewhere." })),
  cancelled: false,
  ...extra,
});

describe("FailuresDialog", () => {
  it.each([
    [report(["/a"]), "1 item could not be deleted"],
    [report(["/a", "/b"]), "2 items could not be deleted"],
    [report([], { cancelled: true }), "Stopped. 0 items could not be deleted"],
    [report(["/a"], { cancelled: true }), "Stopped. 1 item could not be deleted"],
  ])("heads the report with its count", (r, heading) => {
    render(<FailuresDialog report={r} onClose={() => {}} />);
    expect(screen.getByRole("heading", { name: heading })).toBeTruthy();
  });

  it("lists every failure in order with its reason label and message", () => {
    const r = report(["/home/me/a.lock", "/home/me/b"]);
    r.failures[1] = { path: "/home/me/b", reason: "readOnly", message: "Marked read-only; not changed." };
    render(<FailuresDialog report={r} onClose={() => {}} />);
    expect(screen.getByText(/^Freed 2\.5 MB\. Nothing was forced/)).toBeTruthy();
    const rows = within(screen.getByRole("list", { name: "Items left in place" })).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "/home/me/a.lockIn use by another app · The file is open elsewhere.",
      "/home/me/bRead-only (left unchanged) · Marked read-only; not changed.",
    ]);
    // A long path is cut before its last name, never through it.
    expect(lastNamePart(screen.getByTitle("/home/me/a.lock"))).toBe("a.lock");
  });

  it("is closed without a report and closes only through OK", async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    function Host() {
      const [r, setR] = useState<DeleteReport | null>(report(["/a"]));
      return (
        <FailuresDialog
          report={r}
          onClose={() => {
            onClose();
            setR(null);
          }}
        />
      );
    }
    render(<Host />);
    await user.keyboard("{Escape}");
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "OK" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  });
});
