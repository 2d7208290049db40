import { Button } from "@heroui/react";
import type { FailureWords } from "../lib/failureWords";
import { WarningIcon } from "./icons";

/**
 * A failure in words where the user acted: what did not happen and why, what to do, a path to
 * go to another way (whole, wrapped, selectable), and the system's own text last. `tone`
 * "warning" is for what still worked in part (a scan shown but not saved). With `onDismiss` it
 * stays until the user dismisses it.
 */
export function FailureMessage({
  words,
  path = null,
  tone = "danger",
  role = "alert",
  onDismiss,
  className = "",
}: {
  words: FailureWords;
  path?: string | null;
  tone?: "danger" | "warning";
  role?: "alert" | "status";
  onDismiss?: () => void;
  className?: string;
}) {
  const colours = tone === "danger" ? "bg-danger-soft text-danger-soft-foreground" : "bg-warning-soft text-warning-soft-foreground";
  return (
    <div role={role} className={`flex items-start gap-2 rounded-xl px-3 py-2 text-left text-sm ${colours} ${className}`}>
      <WarningIcon className="mt-0.5 size-4 shrink-0" aria-hidden="true" />
      <div className="min-w-0 flex-1">
        <p className="font-medium">{words.what}</p>
        {words.advice !== "" && <p>{words.advice}</p>}
        {path !== null && <p className="selectable mt-0.5 break-all font-mono text-xs">{path}</p>}
        {words.detail !== null && <p className="selectable mt-0.5 break-words text-xs">System message: {words.detail}</p>}
      </div>
      {onDismiss && (
        <Button size="sm" variant="ghost" className="shrink-0 text-current" onPress={onDismiss}>
          Dismiss
        </Button>
      )}
    </div>
  );
}
