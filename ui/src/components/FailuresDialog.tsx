import { AlertDialog, Button } from "@heroui/react";
import type { DeleteReport } from "../bridge/types";
import { countOf, formatSize } from "../lib/format";
import { useHeldValue } from "../lib/useHeldValue";
import { WarningIcon } from "./icons";
import { PathText } from "./PathText";
import { FAILURE_LABELS } from "./ratings";

export function failuresHeading(report: DeleteReport): string {
  const count = report.failures.length;
  const stopped = report.cancelled ? "Stopped. " : "";
  return `${stopped}${countOf(count, "item")} could not be deleted`;
}

/**
 * What a delete left in place, with the reason for each item. Open exactly while `report` is
 * set; only "OK" closes it, so the list cannot be dismissed by a stray click or key.
 */
export function FailuresDialog({ report, onClose }: { report: DeleteReport | null; onClose: () => void }) {
  const shown = useHeldValue(report);
  return (
    <AlertDialog.Backdrop isOpen={report !== null}>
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
                <p className="text-sm">
                  Freed {formatSize(shown.bytesFreed)}. Nothing was forced: these items were skipped and left
                  exactly as they were.
                </p>
                {shown.failures.length > 0 && (
                  <ul
                    aria-label="Items left in place"
                    className="scroll-thin mt-3 max-h-[45vh] overflow-auto rounded-xl bg-default/40 p-1"
                  >
                    {shown.failures.map((failure, i) => (
                      <li key={i} className="rounded-lg px-2 py-1.5">
                        <PathText path={failure.path} className="selectable font-mono text-xs" />
                        <div className="text-xs">
                          <span className="font-medium text-warning-soft-foreground">{FAILURE_LABELS[failure.reason]}</span>
                          <span className="text-muted"> · {failure.message}</span>
                        </div>
                      </li>
                    ))}
                  </ul>
                )}
              </AlertDialog.Body>
              <AlertDialog.Footer>
                <Button onPress={onClose}>OK</Button>
              </AlertDialog.Footer>
            </>
          )}
        </AlertDialog.Dialog>
      </AlertDialog.Container>
    </AlertDialog.Backdrop>
  );
}
