import { AlertDialog, Input, Label, TextField } from "@heroui/react";
import { useState } from "react";
import type { FileEntry, NodeView } from "../../../bridge/types";
import { ConfirmationBackdrop, DeleteFooter, useDeleteAction } from "../../../components/DeleteConfirmation";
import { ShieldAlertIcon, WarningIcon } from "../../../components/icons";
import { formatSize } from "../../../lib/format";
import { needsNameTyped, notCountedWord } from "../../../lib/notCounted";
import { binName } from "../../../lib/recycleBin";
import { useScanStore } from "../../../stores/scanStore";
import { useViewStore } from "../../../stores/viewStore";

interface FileDeleteDialogProps {
  node: NodeView;
  file: FileEntry;
  onClose: () => void;
}

/**
 * Why a file in `node` is treated as in a Critical folder although the folder is not rated so:
 * what the scan did not count, in or below it, may be Critical.
 */
function notCountedReason(node: NodeView): string {
  const word = notCountedWord(node);
  if (word === "Not listed") return "The scan was stopped before it listed this folder: what is inside it was never shown, and may be Critical.";
  if (word === "Not readable") return "The scan could not read this folder: what is inside it was never shown, and may be Critical.";
  return "A folder inside this one was not counted (not listed before the scan was stopped, or not readable): what it holds was never shown, and may be Critical.";
}

/**
 * Confirms and runs the permanent delete of one file. In a Critical folder, or one that is or
 * holds a folder the scan did not count, the user types the file's name first; the back end
 * checks the same text again. A refused delete leaves the dialog open with what was typed.
 */
export function FileDeleteDialog({ node, file, onClose }: FileDeleteDialogProps) {
  const [typed, setTyped] = useState("");
  const deleteFile = useScanStore((s) => s.deleteFile);
  const bin = binName(useViewStore((s) => s.info?.platform));
  const critical = needsNameTyped(node);
  const ratedCritical = node.rating === "critical";
  const warning = !critical && node.rating === "warning";
  const confirmed = !critical || typed === file.name;
  const { busy, run } = useDeleteAction(() => deleteFile(node.id, file.name, critical ? typed : null), onClose);

  return (
    <ConfirmationBackdrop busy={busy} onCancel={onClose}>
      <AlertDialog.Container>
        <AlertDialog.Dialog className={`sm:max-w-[480px]${critical ? " ring-2 ring-danger" : ""}`}>
          <AlertDialog.Header>
            <AlertDialog.Icon status={critical ? "danger" : "warning"}>
              {critical ? (
                <ShieldAlertIcon className="size-5" aria-hidden="true" />
              ) : (
                <WarningIcon className="size-5" aria-hidden="true" />
              )}
            </AlertDialog.Icon>
            <AlertDialog.Heading>
              {ratedCritical
                ? "This file is in a Critical location"
                : critical
                  ? "This file is next to what the scan did not count"
                  : `Delete “${file.name}”?`}
            </AlertDialog.Heading>
          </AlertDialog.Header>
          <AlertDialog.Body className="text-sm">
            {critical && (
              <div className="mb-3 rounded-xl bg-danger-soft p-3 text-danger-soft-foreground">
                <p className="font-semibold">
                  Deleting files here can break apps, lose personal data, or remove keys and history you cannot get
                  back.
                </p>
                <p className="mt-1">{ratedCritical ? node.ratingReason : notCountedReason(node)}</p>
              </div>
            )}
            {warning && (
              <p className="mb-2">
                Halvex does not know whether this file is safe to remove. Make sure you no longer need it.
              </p>
            )}
            <p>
              <span className="selectable break-all font-semibold">{file.name}</span> ({formatSize(file.bytes)}) will
              be deleted <strong>permanently</strong>. It is not moved to the {bin}.
            </p>
            {critical && (
              <TextField className="mt-3" value={typed} onChange={setTyped} autoFocus>
                <Label className="text-xs text-muted">
                  Type <span className="selectable font-mono font-semibold text-foreground">{file.name}</span> to
                  confirm
                </Label>
                <Input
                  placeholder={file.name}
                  autoComplete="off"
                  spellCheck={false}
                  onKeyDown={(e) => {
                    // Enter does what the delete button does, once the name is typed exactly.
                    if (e.key !== "Enter") return;
                    e.preventDefault();
                    if (confirmed) run();
                  }}
                />
              </TextField>
            )}
          </AlertDialog.Body>
          <DeleteFooter
            busy={busy}
            canDelete={confirmed}
            label={critical ? "I understand, delete this file" : "Delete permanently"}
            focusCancel={!critical}
            onCancel={onClose}
            onDelete={run}
          />
        </AlertDialog.Dialog>
      </AlertDialog.Container>
    </ConfirmationBackdrop>
  );
}
