import { AlertDialog, ProgressBar } from "@heroui/react";
import { useRef, useState } from "react";
import type { DeleteProgress, NodeView } from "../../../bridge/types";
import { ConfirmationBackdrop, DeleteFooter, useDeleteAction } from "../../../components/DeleteConfirmation";
import { TrashIcon } from "../../../components/icons";
import { PathText } from "../../../components/PathText";
import { countOf, formatSize } from "../../../lib/format";
import { binName, readOnlyNote, refusedItems } from "../../../lib/recycleBin";
import { useScanStore } from "../../../stores/scanStore";
import { useViewStore } from "../../../stores/viewStore";

interface DeleteSelectedDialogProps {
  open: boolean;
  nodes: NodeView[];
  onClose: () => void;
}

/**
 * Confirms and runs the delete of every ticked Safe folder, with running counts and a Stop.
 * A running delete cannot be closed: the interface never abandons it.
 */
export function DeleteSelectedDialog({ open, nodes, onClose }: DeleteSelectedDialogProps) {
  const [progress, setProgress] = useState<DeleteProgress | null>(null);
  // What the answered delete freed, shown while the dialog closes; none before the answer.
  const [freed, setFreed] = useState<number | null>(null);
  const [shownOpen, setShownOpen] = useState(open);
  if (open !== shownOpen) {
    setShownOpen(open);
    if (open) setFreed(null);
  }
  const platform = useViewStore((s) => s.info?.platform);
  const { deleteFolders, cancel } = useScanStore.getState();
  const stoppedScan = useScanStore((s) => s.summary?.cancelled ?? false);
  const bin = binName(platform);
  const { busy, run } = useDeleteAction(remove, onClose);

  // The folders the user decides on, and then deletes: held from the press of the button until
  // the dialog has closed, so the ticks cleared by the finished delete do not turn the closing
  // dialog into one about 0 folders.
  const held = useRef(nodes);
  if (open && !busy) held.current = nodes;
  const listed = held.current;

  const count = listed.length;
  const one = count === 1;
  // No listed folder lies inside another (the tree leaves those out), so the sums count each once.
  const files = listed.reduce((sum, node) => sum + node.totalFiles, 0);
  const bytes = listed.reduce((sum, node) => sum + node.totalBytes, 0);

  const close = () => {
    if (!busy) onClose();
  };

  function remove() {
    setProgress(null);
    setFreed(null);
    return deleteFolders(
      listed.map((node) => node.id),
      (message) => setProgress(message),
      (report) => setFreed(report.bytesFreed),
    );
  }

  return (
    <ConfirmationBackdrop isOpen={open} busy={busy} dismissable onCancel={close}>
      <AlertDialog.Container>
        <AlertDialog.Dialog className="sm:max-w-[560px]">
          <AlertDialog.Header>
            <AlertDialog.Icon status="danger">
              <TrashIcon className="size-5" aria-hidden="true" />
            </AlertDialog.Icon>
            <AlertDialog.Heading>{`Permanently delete ${countOf(count, "folder")}?`}</AlertDialog.Heading>
          </AlertDialog.Header>
          <AlertDialog.Body>
            {count > 0 && (
              <p className="text-sm">
                {one ? "This folder" : "These folders"} and <strong>everything inside {one ? "it" : "them"}</strong> (
                {countOf(files, "file")}) will be deleted <strong>permanently</strong>, <strong>not</strong> moved to
                the {bin}. Items {refusedItems(platform)} are skipped and listed afterwards.{readOnlyNote(platform)}
              </p>
            )}
            {count > 0 && stoppedScan && (
              <p className="mt-2 text-sm">
                The scan was stopped early: folders it had not listed yet are kept, with everything inside them, and
                listed afterwards.
              </p>
            )}
            {count > 0 && (
            <ul
              aria-label="Folders to delete"
              className="scroll-thin mt-3 max-h-56 overflow-auto rounded-xl bg-default/40 p-1 text-sm"
            >
              {listed.map((node) => (
                <li key={node.id} className="flex items-center justify-between gap-3 rounded-lg px-2 py-1">
                  <PathText path={node.path} className="selectable" />
                  <span className="tabular shrink-0 font-medium">{formatSize(node.totalBytes)}</span>
                </li>
              ))}
            </ul>
            )}
            {count > 0 && (
              <div className="mt-3 flex items-center justify-between rounded-xl bg-success-soft px-3 py-2 text-sm">
                <span>{freed === null ? "Space to free" : "Space freed"}</span>
                <span className="tabular text-base font-semibold text-success-soft-foreground">{formatSize(freed ?? bytes)}</span>
              </div>
            )}
            {busy && freed === null && (
              <div className="mt-3">
                <ProgressBar isIndeterminate aria-label="Deleting" className="w-full">
                  <ProgressBar.Track>
                    <ProgressBar.Fill />
                  </ProgressBar.Track>
                </ProgressBar>
                <p className="mt-1 truncate text-xs text-muted">
                  {progress
                    ? `${countOf(progress.filesDeleted, "file")} · ${formatSize(progress.bytesFreed)}`
                    : "Starting…"}
                </p>
              </div>
            )}
          </AlertDialog.Body>
          <DeleteFooter
            busy={busy}
            canDelete={count > 0}
            onCancel={close}
            onDelete={run}
            onStop={() => {
              cancel().catch(() => {});
            }}
          />
        </AlertDialog.Dialog>
      </AlertDialog.Container>
    </ConfirmationBackdrop>
  );
}
