import { AlertDialog, Button } from "@heroui/react";
import type { DeleteFailure, DeleteReport } from "../bridge/types";
import { alreadyGoneText, keptText, splitFailures, unfinishedText } from "../lib/deleteReport";
import { failureRowWords, type ShownBy } from "../lib/failureWords";
import { countOf, formatSize } from "../lib/format";
import { useHeldValue } from "../lib/useHeldValue";
import { WarningIcon } from "./icons";
import { PathText } from "./PathText";

/**
 * The heading counts what the delete left, as the list shows it, in one line even in the smallest
 * window (a heading that wraps pushes the list down and reads as two). What could not be deleted
 * comes first, and beside it one count of everything kept, the unfinished folders with it (a
 * stop keeps them). Otherwise what was kept on purpose (with the folders kept for what they
 * hold), then the chosen folders a stop left unfinished: in detail when they are all there is to
 * say, as one count beside the kept items. Items already gone are named only when nothing was left.
 */
export function failuresHeading(report: DeleteReport): string {
  const parts = splitFailures(report);
  const stopped = report.cancelled ? "Stopped. " : "";
  const kept = keptText(parts);
  const unfinished = parts.unfinished.length;
  const said =
    parts.failed.length > 0
      ? [
          `${countOf(parts.failed.length, "item")} could not be deleted`,
          keptText({ kept: [...parts.kept, ...parts.unfinished], holding: parts.holding }),
        ]
      : [
          kept,
          unfinished > 0 && (kept ? `${countOf(unfinished, "folder")} not finished` : unfinishedText(parts)),
        ];
  const shown = said.filter(Boolean);
  if (shown.length > 0) return `${stopped}${shown.join("; ")}`;
  if (parts.gone.length > 0) return `${stopped}${alreadyGoneText(parts.gone.length)}`;
  return report.cancelled ? "Stopped" : "Nothing was left in place";
}

/** The reason in words, what the user can do, then the back end's own message. */
function FailureRowText({ failure, shownBy }: { failure: DeleteFailure; shownBy: ShownBy }) {
  const { what, advice, detail } = failureRowWords(failure, shownBy);
  // What could not be deleted stands out; what was kept on purpose is said plainly.
  const tone = failure.kept ? "" : "text-warning-soft-foreground";
  return (
    <div className="text-xs">
      <span className={`font-medium ${tone}`}>{what}</span>
      {advice !== "" && <span> · {advice}</span>}
      {detail !== null && <span className="text-muted"> · {detail}</span>}
    </div>
  );
}

function FailureList({ label, failures, shownBy }: { label: string; failures: DeleteFailure[]; shownBy: ShownBy }) {
  return (
    <ul aria-label={label}>
      {failures.map((failure, i) => (
        <li key={i} className="rounded-lg px-2 py-1.5">
          <PathText path={failure.path} className="selectable font-mono text-xs" />
          <FailureRowText failure={failure} shownBy={shownBy} />
        </li>
      ))}
    </ul>
  );
}

/**
 * What a delete left in place, with the reason for each item. Open exactly while `report` is
 * set; "OK" closes it, and so does Escape, the key of the dialog on top (never of the notices
 * beneath it). A click outside does not, so that a stray click never dismisses the list.
 */
export function FailuresDialog({
  report,
  onClose,
  shownBy = "scan",
}: {
  report: DeleteReport | null;
  onClose: () => void;
  /** What the deleted items were shown from, for the advice on items that changed since. */
  shownBy?: ShownBy;
}) {
  const shown = useHeldValue(report);
  return (
    <AlertDialog.Backdrop
      isOpen={report !== null}
      isKeyboardDismissDisabled={false}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <AlertDialog.Container size="lg">
        <AlertDialog.Dialog className="sm:max-w-[640px]">
          {shown && (
            <>
              <AlertDialog.Header>
                <AlertDialog.Icon status="warning">
                  <WarningIcon className="size-5" aria-hidden="true" />
                </AlertDialog.Icon>
                <AlertDialog.Heading>{failuresHeading(shown)}</AlertDialog.Heading>
              </AlertDialog.Header>
              <AlertDialog.Body>
                <FailuresBody report={shown} shownBy={shownBy} />
              </AlertDialog.Body>
              <AlertDialog.Footer>
                <Button autoFocus onPress={onClose}>
                  OK
                </Button>
              </AlertDialog.Footer>
            </>
          )}
        </AlertDialog.Dialog>
      </AlertDialog.Container>
    </AlertDialog.Backdrop>
  );
}

/** A part of the report: its lead line (none for the first, under the dialog's own sentence), then its rows. */
function ReportPart({ lead, label, failures, shownBy }: { lead?: string; label: string; failures: DeleteFailure[]; shownBy: ShownBy }) {
  if (failures.length === 0) return null;
  return (
    <>
      {lead && <p className="px-2 pt-1.5 text-xs font-medium">{lead}</p>}
      <FailureList label={label} failures={failures} shownBy={shownBy} />
    </>
  );
}

function FailuresBody({ report, shownBy }: { report: DeleteReport; shownBy: ShownBy }) {
  const { failed, kept, holding, unfinished, gone } = splitFailures(report);
  const freed = `Freed ${formatSize(report.bytesFreed)}.`;
  const inPlace = failed.length + kept.length + holding.length + unfinished.length;
  return (
    <>
      <p className="text-sm">
        {failed.length > 0
          ? `${freed} Nothing was forced: each item below was left as it was.`
          : inPlace > 0
            ? `${freed} Nothing failed; each item below says why it was kept.`
            : `${freed} Nothing was left in place.`}
      </p>
      {(inPlace > 0 || gone.length > 0) && (
        <div className="scroll-thin mt-3 max-h-[45vh] overflow-auto rounded-xl bg-default/40 p-1">
          {[
            { label: "Items left in place", failures: failed },
            { lead: "Kept on purpose: only what was shown, as it was shown, is deleted:", label: "Items kept", failures: kept },
            { lead: "Kept because something inside them was left:", label: "Folders kept", failures: holding },
            { lead: "Stopped before the delete finished them:", label: "Not finished", failures: unfinished },
            { lead: "No longer there when the delete reached them:", label: "Already gone", failures: gone },
          ].map((part) => (
            <ReportPart key={part.label} {...part} shownBy={shownBy} />
          ))}
        </div>
      )}
    </>
  );
}
