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
/** The report with items added that were no longer there when the delete reached them. */
const withGone = (r: DeleteReport, paths: string[]): DeleteReport => ({
  ...r,
  failures: [...r.failures, ...paths.map((path) => ({ path, reason: "notFound" as const, message: "No such file or directory (os error 2)" }))],
});

/** The report with folders added that were kept only because something inside them stayed. */
const withKept = (r: DeleteReport, paths: string[]): DeleteReport => ({
  ...r,
  failures: [
    ...r.failures,
    ...paths.map((path) => ({ path, reason: "notEmpty" as const, message: "Some items inside could not be deleted, so the folder was kept." })),
  ],
});

describe("FailuresDialog", () => {
  it.each([
    [report(["/a"]), "1 item could not be deleted"],
    [report(["/a", "/b"]), "2 items could not be deleted"],
    [report([], { cancelled: true }), "Stopped. 0 items could not be deleted"],
    [report(["/a"], { cancelled: true }), "Stopped. 1 item could not be deleted"],
    // An item already gone was not left in place: it is not counted among those.
    [withGone(report(["/a"]), ["/g"]), "1 item could not be deleted"],
    [withGone(report([]), ["/g"]), "1 item was already gone"],
    [withGone(report([], { cancelled: true }), ["/g", "/h"]), "Stopped. 2 items were already gone"],
    // One file stayed and the two folders holding it were kept: counted as listed, apart.
    [withKept(report(["/d/e/a"]), ["/d/e", "/d"]), "1 item could not be deleted; 2 folders kept"],
    [withKept(report([]), ["/d"]), "1 folder kept"],
  ])("heads the report with its count", (r, heading) => {
    render(<FailuresDialog report={r} onClose={() => {}} />);
    expect(screen.getByRole("heading", { name: heading })).toBeTruthy();
  });

  it("lists every failure in order with its reason label, what to do, and the system's message", () => {
    const r = report(["/home/me/a.lock", "/home/me/b"]);
    r.failures[1] = { path: "/home/me/b", reason: "readOnly", message: "Marked read-only; not changed." };
    render(<FailuresDialog report={r} onClose={() => {}} />);
    expect(screen.getByText(/^Freed 2\.5 MB\. Nothing was forced/)).toBeTruthy();
    const rows = within(screen.getByRole("list", { name: "Items left in place" })).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "/home/me/a.lockIn use by another app · Close the program that uses it, then delete again. · The file is open elsewhere.",
      // Said once: the back end's sentence for a read-only item says what the label does.
      "/home/me/bRead-only (left unchanged)",
    ]);
    // A long path is cut before its last name, never through it.
    expect(lastNamePart(screen.getByTitle("/home/me/a.lock"))).toBe("a.lock");
  });

  it("lists the items already gone apart from those left in place", () => {
    render(<FailuresDialog report={withGone(report(["/home/me/a.lock"]), ["/home/me/old"])} onClose={() => {}} />);
    const left = within(screen.getByRole("list", { name: "Items left in place" })).getAllByRole("listitem");
    expect(left.map((row) => row.textContent)).toEqual([
      "/home/me/a.lockIn use by another app · Close the program that uses it, then delete again. · The file is open elsewhere.",
    ]);
    const gone = within(screen.getByRole("list", { name: "Already gone" })).getAllByRole("listitem");
    expect(gone.map((row) => row.textContent)).toEqual(["/home/me/oldAlready gone · No such file or directory (os error 2)"]);
  });

  it("lists the folders kept for what they hold apart from the items left in place", () => {
    render(<FailuresDialog report={withKept(report(["/d/e/a.lock"]), ["/d/e", "/d"])} onClose={() => {}} />);
    const left = within(screen.getByRole("list", { name: "Items left in place" })).getAllByRole("listitem");
    expect(left.map((row) => row.textContent)).toEqual([
      "/d/e/a.lockIn use by another app · Close the program that uses it, then delete again. · The file is open elsewhere.",
    ]);
    const kept = within(screen.getByRole("list", { name: "Folders kept" })).getAllByRole("listitem");
    expect(kept.map((row) => row.querySelector("[title]")!.getAttribute("title"))).toEqual(["/d/e", "/d"]);
  });

  it("says that nothing was left in place when every item was already gone", () => {
    render(<FailuresDialog report={withGone(report([]), ["/home/me/old"])} onClose={() => {}} />);
    expect(screen.getByText("Freed 2.5 MB. Nothing was left in place.")).toBeTruthy();
    expect(screen.queryByRole("list", { name: "Items left in place" })).toBeNull();
    expect(screen.getByRole("list", { name: "Already gone" })).toBeTruthy();
  });

  it("is closed without a report, and closes through OK or Escape, the key of the dialog on top", async () => {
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
    const { rerender } = render(<Host key="ok" />);
    await user.click(screen.getByRole("button", { name: "OK" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());

    rerender(<Host key="escape" />);
    await screen.findByRole("alertdialog");
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(2);
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  });
});
