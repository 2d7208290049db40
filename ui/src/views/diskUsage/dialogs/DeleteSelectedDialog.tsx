import { AlertDialog, ProgressBar } from "@heroui/react";
import { useRef, useState } from "react";
import type { DeleteProgress, DeleteReport, NodeView } from "../../../bridge/types";
import { ConfirmationBackdrop, DeleteFooter, useDeleteAction } from "../../../components/DeleteConfirmation";
import { TrashIcon } from "../../../components/icons";
import { PathText } from "../../../components/PathText";
import { splitFailures } from "../../../lib/deleteReport";
import { countOf, formatCount, formatSize } from "../../../lib/format";
import { sizeText } from "../../../lib/notCounted";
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
  // The answered delete's report, said while the dialog closes; none before the answer.
  const [answer, setAnswer] = useState<DeleteReport | null>(null);
  const freed = answer?.bytesFreed ?? null;
  const [shownOpen, setShownOpen] = useState(open);
  if (open !== shownOpen) {
    setShownOpen(open);
    if (open) setAnswer(null);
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
    setAnswer(null);
    return deleteFolders(
      listed.map((node) => node.id),
      (message) => setProgress(message),
      (report) => setAnswer(report),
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
            <AlertDialog.Heading>{deleteHeading(count, busy, answer)}</AlertDialog.Heading>
          </AlertDialog.Header>
          <AlertDialog.Body>
            {count > 0 && answer && <p className="text-sm">{answeredText(answer)}</p>}
            {count > 0 && !answer && (
              <p className="text-sm">
                {one ? "This folder" : "These folders"} and <strong>everything inside {one ? "it" : "them"}</strong> (
                {countOf(files, "file")}) will be deleted <strong>permanently</strong>, <strong>not</strong> moved to
                the {bin}. Items {refusedItems(platform)} are skipped and listed afterwards.{readOnlyNote(platform)}
              </p>
            )}
            {count > 0 && !answer && stoppedScan && (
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
                  <span className="tabular shrink-0 font-medium">{sizeText(node)}</span>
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
            {busy && freed === null && <DeleteProgressLine progress={progress} files={files} bytes={bytes} />}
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

/** What an answered delete did, in place of what it would do: nothing it left is claimed deleted. */
export function answeredText(report: DeleteReport): string {
  const { failed, kept, holding, unfinished } = splitFailures(report);
  if (report.cancelled) return "The delete was stopped. What it had not deleted yet is kept, and listed next.";
  if (failed.length + kept.length + holding.length + unfinished.length > 0)
    return "The delete has finished. What it left in place is listed next.";
  return "The delete has finished. Nothing was left in place.";
}

/** The heading asks before the delete, says what runs while it runs, and how it ended once answered. */
export function deleteHeading(count: number, busy: boolean, answer: Pick<DeleteReport, "cancelled"> | null): string {
  const folders = countOf(count, "folder");
  if (answer) return answer.cancelled ? `Stopped deleting ${folders}` : `Finished deleting ${folders}`;
  return busy ? `Deleting ${folders}…` : `Permanently delete ${folders}?`;
}

/**
 * How far a running delete has come, against the files and bytes of the folders chosen: the share
 * of files deleted (files, not bytes, are what the delete works through one by one). Files made
 * since the scan can take the count past what was chosen: the bar then stays full, and the line
 * gives the count alone.
 */
export function deleteProgressText(progress: DeleteProgress | null, files: number, bytes: number): { percent: number | null; text: string } {
  const done = progress?.filesDeleted ?? 0;
  const percent = files > 0 ? Math.min(100, (done / files) * 100) : null;
  if (!progress) return { percent, text: "Starting…" };
  const counted = done <= files && files > 0 ? `${formatCount(done)} of ${countOf(files, "file")}` : countOf(done, "file");
  const freed = progress.bytesFreed <= bytes && bytes > 0 ? `${formatSize(progress.bytesFreed)} of ${formatSize(bytes)}` : formatSize(progress.bytesFreed);
  return { percent, text: `${counted} · ${freed}` };
}

function DeleteProgressLine({ progress, files, bytes }: { progress: DeleteProgress | null; files: number; bytes: number }) {
  const { percent, text } = deleteProgressText(progress, files, bytes);
  return (
    <div className="mt-3">
      {/* Determinate while the chosen folders hold files to count against; empty folders alone give no measure. */}
      <ProgressBar
        aria-label="Deleting"
        isIndeterminate={percent === null}
        value={percent ?? undefined}
        valueLabel={percent === null ? undefined : text}
        className="w-full"
      >
        <ProgressBar.Track>
          <ProgressBar.Fill />
        </ProgressBar.Track>
      </ProgressBar>
      <p className="mt-1 truncate text-xs text-muted">{text}</p>
    </div>
  );
}
