import { AlertDialog, Button } from "@heroui/react";
import type { DeleteFailure, DeleteReport } from "../bridge/types";
import { alreadyGoneText, keptText, splitFailures } from "../lib/deleteReport";
import { failureRowWords, type ShownBy } from "../lib/failureWords";
import { countOf, formatSize } from "../lib/format";
import { useHeldValue } from "../lib/useHeldValue";
import { WarningIcon } from "./icons";
import { PathText } from "./PathText";

/**
 * The heading counts the items left in place; items already gone are not among them, and the
 * folders kept only because of an item inside them are counted apart, as the list shows them.
 */
export function failuresHeading(report: DeleteReport): string {
  const { left, kept, gone } = splitFailures(report);
  const stopped = report.cancelled ? "Stopped. " : "";
  if (left.length === 0 && kept.length > 0) return `${stopped}${keptText(kept.length)}`;
  if (left.length === 0 && gone.length > 0) return `${stopped}${alreadyGoneText(gone.length)}`;
  const heading = `${stopped}${countOf(left.length, "item")} could not be deleted`;
  return kept.length > 0 ? `${heading}; ${keptText(kept.length)}` : heading;
}

/** The reason in words, what the user can do, then the back end's own message. */
function FailureRowText({ failure, shownBy }: { failure: DeleteFailure; shownBy: ShownBy }) {
  const { what, advice, detail } = failureRowWords(failure, shownBy);
  return (
    <div className="text-xs">
      <span className="font-medium text-warning-soft-foreground">{what}</span>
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

function FailuresBody({ report, shownBy }: { report: DeleteReport; shownBy: ShownBy }) {
  const { left, kept, gone } = splitFailures(report);
  const freed = `Freed ${formatSize(report.bytesFreed)}.`;
  const inPlace = left.length + kept.length;
  return (
    <>
      <p className="text-sm">
        {inPlace > 0 || gone.length === 0
          ? `${freed} Nothing was forced: these items were skipped and left exactly as they were.`
          : `${freed} Nothing was left in place.`}
      </p>
      {(inPlace > 0 || gone.length > 0) && (
        <div className="scroll-thin mt-3 max-h-[45vh] overflow-auto rounded-xl bg-default/40 p-1">
          {left.length > 0 && <FailureList label="Items left in place" failures={left} shownBy={shownBy} />}
          {kept.length > 0 && (
            <>
              <p className="px-2 pt-1.5 text-xs font-medium">Kept because something inside them was left:</p>
              <FailureList label="Folders kept" failures={kept} shownBy={shownBy} />
            </>
          )}
          {gone.length > 0 && (
            <>
              <p className="px-2 pt-1.5 text-xs font-medium">No longer there when the delete reached them:</p>
              <FailureList label="Already gone" failures={gone} shownBy={shownBy} />
            </>
          )}
        </div>
      )}
    </>
  );
}
