import { AlertDialog, Button } from "@heroui/react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { keepFocusInDialog } from "../lib/focus";

/**
 * A delete confirmation's action: it runs once at a time, and when it answers `true` the dialog
 * closes in the same render that ends the busy state, so a closing dialog never shows itself idle
 * over what the delete changed.
 */
export function useDeleteAction(action: () => Promise<boolean>, onDone: () => void): { busy: boolean; run: () => void } {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const run = async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      if (await action()) onDone();
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return { busy, run: () => void run() };
}

/**
 * The layer of a confirmation. Escape does what Cancel does (alert dialogs ignore it unless told),
 * a click outside only where `dismissable`; while the confirmed act runs nothing closes it, and
 * focus stays in the dialog (on Stop, where there is one).
 */
export function ConfirmationBackdrop({
  isOpen = true,
  busy = false,
  dismissable = false,
  onCancel,
  children,
}: {
  isOpen?: boolean;
  busy?: boolean;
  dismissable?: boolean;
  onCancel: () => void;
  children: ReactNode;
}) {
  // Effects of the dialog's own controls (Stop taking focus as it appears) have run by now.
  useEffect(() => {
    if (busy) keepFocusInDialog();
  }, [busy]);
  return (
    <AlertDialog.Backdrop
      isOpen={isOpen}
      isDismissable={dismissable && !busy}
      isKeyboardDismissDisabled={busy}
      onOpenChange={(open) => {
        if (!open && !busy) onCancel();
      }}
    >
      {children}
    </AlertDialog.Backdrop>
  );
}

/**
 * Cancel and the danger button of a delete confirmation. While the delete runs, the danger button
 * is off and Cancel does nothing, or gives way to Stop where the delete can be stopped.
 */
export function DeleteFooter({
  busy = false,
  canDelete = true,
  label = "Delete permanently",
  focusCancel = true,
  onCancel,
  onDelete,
  onStop,
}: {
  busy?: boolean;
  canDelete?: boolean;
  label?: string;
  /** Cancel takes the focus as the dialog opens, unless a field of the dialog takes it. */
  focusCancel?: boolean;
  onCancel: () => void;
  onDelete: () => void;
  onStop?: () => void;
}) {
  // Stop takes the place of Cancel, and the focus from the button that started the delete.
  const stop = useRef<HTMLButtonElement>(null);
  const stoppable = busy && onStop !== undefined;
  useEffect(() => {
    if (stoppable) stop.current?.focus();
  }, [stoppable]);
  return (
    <AlertDialog.Footer>
      {stoppable ? (
        <Button ref={stop} variant="tertiary" onPress={onStop}>
          Stop
        </Button>
      ) : (
        <Button
          variant="tertiary"
          autoFocus={focusCancel}
          onPress={() => {
            if (!busy) onCancel();
          }}
        >
          Cancel
        </Button>
      )}
      <Button variant="danger" isDisabled={busy || !canDelete} onPress={onDelete}>
        {label}
      </Button>
    </AlertDialog.Footer>
  );
}
