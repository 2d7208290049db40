import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import type { DeleteReport, KeptReason } from "../../src/bridge/types";
import { FailuresDialog } from "../../src/components/FailuresDialog";
import { lastNamePart } from "../support";

const report = (paths: string[], extra: Partial<DeleteReport> = {}): DeleteReport => ({
  bytesFreed: 2_500_000,
  filesDeleted: 3,
  foldersDeleted: 1,
  failures: paths.map((path) => ({ path, reason: "inUse", message: "The file is open elsewhere.", kept: null })),
  cancelled: false,
  ...extra,
});
/** The report with items added that were no longer there when the delete reached them. */
const withGone = (r: DeleteReport, paths: string[]): DeleteReport => ({
  ...r,
  failures: [...r.failures, ...paths.map((path) => ({ path, reason: "notFound" as const, message: "No such file or directory (os error 2)", kept: null }))],
});

/** The report with folders added that were kept only because something inside them stayed. */
const withKept = (r: DeleteReport, paths: string[]): DeleteReport => ({
  ...r,
  failures: [
    ...r.failures,
    ...paths.map((path) => ({ path, reason: "notEmpty" as const, message: "Some items inside were left in place, so the folder was kept.", kept: null })),
  ],
});

/** The report with rows added for items kept on purpose, each with why. */
const withKeptOnPurpose = (r: DeleteReport, rows: [string, KeptReason][]): DeleteReport => ({
  ...r,
  failures: [
    ...r.failures,
    ...rows.map(([path, kept]) => ({
      path,
      reason: kept === "notReached" || kept === "partlyDeleted" ? ("cancelled" as const) : ("guarded" as const),
      message: `The back end's words for ${kept}.`,
      kept,
    })),
  ],
});
const SIX_UNLISTED: [string, KeptReason][] = ["a", "b", "c", "d", "e", "f"].map((name) => [`/p/${name}`, "notListed"]);

describe("FailuresDialog", () => {
  it.each([
    [report(["/a"]), "1 item could not be deleted"],
    [report(["/a", "/b"]), "2 items could not be deleted"],
    [report([], { cancelled: true }), "Stopped"],
    [report(["/a"], { cancelled: true }), "Stopped. 1 item could not be deleted"],
    // An item already gone was not left in place: it is not counted among those.
    [withGone(report(["/a"]), ["/g"]), "1 item could not be deleted"],
    [withGone(report([]), ["/g"]), "1 item was already gone"],
    [withGone(report([], { cancelled: true }), ["/g", "/h"]), "Stopped. 2 items were already gone"],
    // One file stayed and the two folders holding it were kept: counted as listed, apart.
    [withKept(report(["/d/e/a"]), ["/d/e", "/d"]), "1 item could not be deleted; 2 folders kept"],
    [withKept(report([]), ["/d"]), "1 folder kept"],
    // A Safe delete after a stopped scan: what the scan did not list is kept, and so is the
    // folder holding it; nothing failed.
    [withKept(withKeptOnPurpose(report([]), SIX_UNLISTED), ["/p"]), "7 folders kept"],
    [withKeptOnPurpose(report([]), [["/p/x", "changedSinceShown"]]), "1 item kept"],
    [withKeptOnPurpose(report(["/a"]), [["/p/x", "notReadable"]]), "1 item could not be deleted; 1 folder kept"],
    // Stop during a delete: the chosen folders it never reached, and the one it was in.
    [
      withKeptOnPurpose(report([], { cancelled: true }), [["/c", "partlyDeleted"], ["/d", "notReached"], ["/e", "notReached"], ["/f", "notReached"]]),
      "Stopped. 3 folders not reached, 1 folder partly deleted",
    ],
    // Beside other counts the unfinished folders are one count, so that the heading stays one line.
    [
      withKeptOnPurpose(report([], { cancelled: true }), [["/p/x", "changedSinceShown"], ["/c", "partlyDeleted"], ["/d", "notReached"]]),
      "Stopped. 1 item kept; 2 folders not finished",
    ],
    // Beside what could not be deleted, everything kept is one count, the unfinished folders with it.
    [
      withKeptOnPurpose(report(["/a"], { cancelled: true }), [["/p/x", "notListed"], ["/c", "partlyDeleted"], ["/d", "notReached"]]),
      "Stopped. 1 item could not be deleted; 3 folders kept",
    ],
    [
      withKept(withKeptOnPurpose(report(["/a"]), [["/p/x", "changedSinceShown"], ["/c", "partlyDeleted"]]), ["/p"]),
      "1 item could not be deleted; 3 items kept",
    ],
  ])("heads the report with its count", (r, heading) => {
    render(<FailuresDialog report={r} onClose={() => {}} />);
    expect(screen.getByRole("heading", { name: heading })).toBeTruthy();
  });

  it("lists every failure in order with its reason label, what to do, and the system's message", () => {
    const r = report(["/home/me/a.lock", "/home/me/b"]);
    r.failures[1] = { path: "/home/me/b", reason: "readOnly", message: "Marked read-only; not changed.", kept: null };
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

  it("lists what was kept on purpose apart from what failed, each with why and what to do", () => {
    const r = withKept(withKeptOnPurpose(report(["/p/a.lock"]), [["/p/dep", "notListed"], ["/p/secret", "notReadable"], ["/p/mnt", "otherVolume"], ["/p/moved", "changedSinceShown"]]), ["/p"]);
    render(<FailuresDialog report={r} onClose={() => {}} />);
    expect(screen.getByRole("heading", { name: "1 item could not be deleted; 5 items kept" })).toBeTruthy();
    const failed = within(screen.getByRole("list", { name: "Items left in place" })).getAllByRole("listitem");
    expect(failed.map((row) => row.querySelector("[title]")!.getAttribute("title"))).toEqual(["/p/a.lock"]);
    const kept = within(screen.getByRole("list", { name: "Items kept" })).getAllByRole("listitem");
    expect(kept.map((row) => row.textContent)).toEqual([
      "/p/depKept: not listed by the scan · Scan again and let it finish to see what is inside. · The back end's words for notListed.",
      "/p/secretKept: not readable at the scan · Scan again once your account can read it. · The back end's words for notReadable.",
      "/p/mntKept: on another volume · Scan that volume on its own to see what is in it. · The back end's words for otherVolume.",
      "/p/movedChanged since the scan · Rescan, then choose it again. · The back end's words for changedSinceShown.",
    ]);
    // Not one of them is called a protected location, nor counted among what could not be deleted.
    expect(screen.queryByText(/Protected location/)).toBeNull();
    expect(within(screen.getByRole("list", { name: "Folders kept" })).getAllByRole("listitem")).toHaveLength(1);
  });

  it("names the chosen folders a stopped delete did not reach or finish, and claims no skipped items", () => {
    const r = withKeptOnPurpose(report([], { cancelled: true, bytesFreed: 0 }), [["/c", "partlyDeleted"], ["/d", "notReached"]]);
    render(<FailuresDialog report={r} onClose={() => {}} />);
    expect(screen.getByText("Freed 0 B. Nothing failed; each item below says why it was kept.")).toBeTruthy();
    expect(screen.queryByText(/Nothing was forced/)).toBeNull();
    expect(screen.queryByRole("list", { name: "Items left in place" })).toBeNull();
    expect(screen.getByText("Stopped before the delete finished them:")).toBeTruthy();
    const rows = within(screen.getByRole("list", { name: "Not finished" })).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "/cPartly deleted · Delete it again to finish. · The back end's words for partlyDeleted.",
      "/dKept: not reached · Delete it again to go on. · The back end's words for notReached.",
    ]);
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
