import { AlertDialog, Button, Input, Label, TextField, toast } from "@heroui/react";
import { useState } from "react";
import { api } from "../../../bridge/api";
import { errorText } from "../../../bridge/ipc";
import type { FileEntry, NodeView } from "../../../bridge/types";
import { ShieldAlertIcon, WarningIcon } from "../../../components/icons";
import { formatSize } from "../../../lib/format";
import { binName } from "../../../lib/recycleBin";
import { useScanStore } from "../../../stores/scanStore";
import { useViewStore } from "../../../stores/viewStore";

interface FileDeleteDialogProps {
  node: NodeView;
  file: FileEntry;
  onClose: () => void;
  onDeleted: (name: string) => void;
}

/**
 * Confirms and runs the permanent delete of one file. In a Critical folder the user types the
 * file's name first; the back end checks the same text again.
 */
export function FileDeleteDialog({ node, file, onClose, onDeleted }: FileDeleteDialogProps) {
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const applyChange = useScanStore((s) => s.applyChange);
  const bin = binName(useViewStore((s) => s.info?.platform));
  const critical = node.rating === "critical";
  const warning = node.rating === "warning";
  const confirmed = !critical || typed === file.name;

  const remove = async () => {
    setBusy(true);
    try {
      const outcome = await api.deleteFile(node.id, file.name, critical ? typed : null);
      await applyChange(outcome.summary, outcome.report);
      // With failures the row stays, unless the file was gone already; the scan view's
      // failures dialog lists them either way.
      const { failures } = outcome.report;
      if (failures.length === 0) {
        toast.success(`Deleted ${file.name} · freed ${formatSize(outcome.report.bytesFreed)}`);
        onDeleted(file.name);
      } else if (failures.every((failure) => failure.reason === "notFound")) {
        onDeleted(file.name);
      }
      onClose();
    } catch (e) {
      toast.danger(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <AlertDialog.Backdrop isOpen>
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
              {critical ? "This file is in a Critical location" : `Delete “${file.name}”?`}
            </AlertDialog.Heading>
          </AlertDialog.Header>
          <AlertDialog.Body className="text-sm">
            {critical && (
              <div className="mb-3 rounded-xl bg-danger-soft p-3 text-danger-soft-foreground">
                <p className="font-semibold">
                  Deleting files here can break apps, lose personal data, or remove keys and history you cannot get
                  back.
                </p>
                <p className="mt-1">{node.ratingReason}</p>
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
                    if (confirmed && !busy) void remove();
                  }}
                />
              </TextField>
            )}
          </AlertDialog.Body>
          <AlertDialog.Footer>
            <Button
              variant="tertiary"
              autoFocus={!critical}
              onPress={() => {
                if (!busy) onClose();
              }}
            >
              Cancel
            </Button>
            <Button variant="danger" isDisabled={busy || !confirmed} onPress={() => void remove()}>
              {critical ? "I understand, delete this file" : "Delete permanently"}
            </Button>
          </AlertDialog.Footer>
        </AlertDialog.Dialog>
      </AlertDialog.Container>
    </AlertDialog.Backdrop>
  );
}
