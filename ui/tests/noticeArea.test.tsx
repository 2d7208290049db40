import { toast } from "@heroui/react";
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import type { DeleteReport } from "../src/bridge/types";
import { FailuresDialog } from "../src/components/FailuresDialog";
import { NoticeArea } from "../src/shell/NoticeArea";
import { toasts } from "../src/stores/notices";

// Notices that never close by themselves: only what the test does removes them.
const show = (text: string) => act(() => void toast.success(text, { timeout: 0 }));
const shown = () => screen.queryAllByText(/^Freed /).filter((el) => !el.closest('[data-exiting="true"]'));

afterEach(() => act(() => toast.clear()));

describe("NoticeArea", () => {
  it("lays the notices out inside its own area, not over the page", () => {
    const { container } = render(<NoticeArea />);
    show("Freed 1.0 MB");
    const area = container.querySelector(".notices")!;
    expect(area.querySelector('[data-slot="toast-region"]')).not.toBeNull();
    expect(area.textContent).toContain("Freed 1.0 MB");
    // It stays readable while a dialog makes the rest of the page inert.
    expect(area.getAttribute("data-react-aria-top-layer")).toBe("true");
  });

  it("dismisses every notice on Escape", async () => {
    render(<NoticeArea />);
    show("Freed 1.0 MB");
    show("Freed 2.0 MB");
    expect(shown()).toHaveLength(2);
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(shown()).toHaveLength(0));
  });

  it("leaves them to an Escape that a dialog or menu took for itself", async () => {
    render(
      <>
        <NoticeArea />
        <input aria-label="field" onKeyDown={(e) => e.key === "Escape" && e.preventDefault()} />
      </>,
    );
    show("Freed 1.0 MB");
    screen.getByLabelText("field").focus();
    await userEvent.keyboard("{Escape}");
    expect(shown()).toHaveLength(1);
  });

  it("leaves them to a dialog open over them: Escape closes the dialog, the notices stay", async () => {
    const onClose = vi.fn();
    function Report() {
      const [report, setReport] = useState<DeleteReport | null>({
        bytesFreed: 0,
        filesDeleted: 0,
        foldersDeleted: 0,
        failures: [{ path: "/r/a", reason: "inUse", message: "Busy." }],
        cancelled: false,
      });
      return (
        <FailuresDialog
          report={report}
          onClose={() => {
            onClose();
            setReport(null);
          }}
        />
      );
    }
    render(
      <>
        <NoticeArea />
        <Report />
      </>,
    );
    act(() => toasts.warning("Freed 0 B; 1 item skipped"));
    const user = userEvent.setup();
    await waitFor(() => expect(screen.getByRole("button", { name: "OK" })).toBe(document.activeElement));
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByText("Freed 0 B; 1 item skipped").closest('[data-exiting="true"]')).toBeNull();
  });

  it("still dismisses them on Escape while a dialog plays its closing animation", async () => {
    render(
      <>
        <NoticeArea />
        <div data-exiting="true">
          <section data-slot="alert-dialog-dialog" />
        </div>
      </>,
    );
    show("Freed 1.0 MB");
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(shown()).toHaveLength(0));
  });

  it("keeps a warning or a failure until it is dismissed, while a success fades", async () => {
    vi.useFakeTimers();
    try {
      render(<NoticeArea />);
      act(() => {
        toasts.success("Deleted a.txt");
        toasts.warning("2 items were left in place");
        toasts.danger("Nothing was deleted: the disk is full.");
      });
      await act(() => vi.advanceTimersByTimeAsync(60_000));
      expect(screen.queryByText("Deleted a.txt")).toBeNull();
      expect(screen.getByText("2 items were left in place")).toBeTruthy();
      expect(screen.getByText("Nothing was deleted: the disk is full.")).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows the same notice once while it shows, and again once it is gone", async () => {
    render(<NoticeArea />);
    const kept = () =>
      screen.queryAllByText("At least one copy must be kept.").filter((el) => !el.closest('[data-exiting="true"]'));
    act(() => {
      for (let i = 0; i < 3; i++) toasts.warning("At least one copy must be kept.");
      // The same words as another kind of notice are another notice.
      toasts.danger("At least one copy must be kept.");
    });
    expect(kept()).toHaveLength(2);
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(kept()).toHaveLength(0));
    act(() => toasts.warning("At least one copy must be kept."));
    expect(kept()).toHaveLength(1);
  });

  it("never lets focus fall to the page as notices close under it", async () => {
    render(
      <>
        <button type="button">Where the user was</button>
        <NoticeArea />
      </>,
    );
    const user = userEvent.setup();
    const closeButtons = () =>
      screen.queryAllByRole("button", { name: /close/i }).filter((b) => !b.closest('[data-exiting="true"]'));
    // One notice, closed with Enter on its close button.
    screen.getByRole("button", { name: "Where the user was" }).focus();
    act(() => toasts.warning("2 items were left in place"));
    closeButtons()[0].focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(document.activeElement?.textContent).toBe("Where the user was"));

    // Several: Enter closes one and focus goes to a notice that stays; Escape closes the rest.
    act(() => {
      toasts.warning("2 items were left in place");
      toasts.danger("Nothing was deleted: the disk is full.");
    });
    closeButtons()[0].focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(closeButtons()).toHaveLength(1));
    const staying = () => closeButtons()[0].closest('[data-slot="toast"]');
    await waitFor(() => expect(staying()?.contains(document.activeElement)).toBe(true));
    await user.keyboard("{Escape}");
    await waitFor(() => expect(closeButtons()).toHaveLength(0));
    await waitFor(() => expect(document.activeElement?.textContent).toBe("Where the user was"));
  });
});
