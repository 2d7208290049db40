import { AlertDialog } from "@heroui/react";
import type { Platform } from "../../bridge/types";
import { ConfirmationBackdrop, DeleteFooter } from "../../components/DeleteConfirmation";
import { countOf, formatSize } from "../../lib/format";
import { binName, readOnlyNote, refusedItems } from "../../lib/recycleBin";

/** Confirms the permanent delete of the ticked copies. */
export function DeleteDupesDialog({
  isOpen,
  count,
  bytes,
  platform,
  onCancel,
  onConfirm,
}: {
  isOpen: boolean;
  count: number;
  bytes: number;
  platform: Platform | undefined;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  return (
    <ConfirmationBackdrop isOpen={isOpen} onCancel={onCancel}>
      <AlertDialog.Container>
        <AlertDialog.Dialog className="sm:max-w-[440px]">
          <AlertDialog.Header>
            <AlertDialog.Icon status="danger" />
            <AlertDialog.Heading>{`Delete ${countOf(count, "duplicate copy", "duplicate copies")}?`}</AlertDialog.Heading>
          </AlertDialog.Header>
          <AlertDialog.Body>
            <p>
              They will be deleted <strong>permanently</strong> (not moved to the {binName(platform)}), freeing about{" "}
              <strong>{formatSize(bytes)}</strong>. One copy of every file is always kept. Files that changed since the search,
              and files {refusedItems(platform)}, are skipped.{readOnlyNote(platform)}
            </p>
          </AlertDialog.Body>
          <DeleteFooter onCancel={onCancel} onDelete={onConfirm} />
        </AlertDialog.Dialog>
      </AlertDialog.Container>
    </ConfirmationBackdrop>
  );
}
