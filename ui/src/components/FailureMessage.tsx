import { Button } from "@heroui/react";
import type { Ref } from "react";
import type { FailureWords } from "../lib/failureWords";
import { WarningIcon } from "./icons";

/**
 * A failure in words where the user acted: what did not happen and why, what to do, a path to
 * go to another way (whole, wrapped, selectable), and the system's own text last. `tone`
 * "warning" is for what still worked in part (a scan shown but not saved). With `onDismiss` it
 * stays until the user dismisses it. With `fold` the user folds it to its first line, which
 * stays, and opens it again; the one button does both, so focus stays on it. `boxRef` gets its box.
 */
export function FailureMessage({
  words,
  path = null,
  tone = "danger",
  role = "alert",
  onDismiss,
  fold,
  className = "",
  boxRef,
}: {
  words: FailureWords;
  path?: string | null;
  tone?: "danger" | "warning";
  role?: "alert" | "status";
  onDismiss?: () => void;
  fold?: { folded: boolean; onToggle: (folded: boolean) => void };
  className?: string;
  boxRef?: Ref<HTMLDivElement>;
}) {
  const folded = fold?.folded ?? false;
  const colours = tone === "danger" ? "bg-danger-soft text-danger-soft-foreground" : "bg-warning-soft text-warning-soft-foreground";
  return (
    <div
      ref={boxRef}
      role={role}
      className={`flex gap-2 rounded-xl px-3 text-left text-sm ${folded ? "items-center py-1" : "items-start py-2"} ${colours} ${className}`}
    >
      <WarningIcon className={`size-4 shrink-0 ${folded ? "" : "mt-0.5"}`} aria-hidden="true" />
      <div className="min-w-0 flex-1">
        <p className={`font-medium ${folded ? "truncate" : ""}`} title={folded ? words.what : undefined}>
          {words.what}
        </p>
        {!folded && words.advice !== "" && <p>{words.advice}</p>}
        {!folded && path !== null && <p className="selectable mt-0.5 break-all font-mono text-xs">{path}</p>}
        {!folded && words.detail !== null && <p className="selectable mt-0.5 break-words text-xs">System message: {words.detail}</p>}
      </div>
      {fold && (
        <Button
          size="sm"
          variant="ghost"
          className="shrink-0 text-current"
          aria-expanded={!folded}
          onPress={() => fold.onToggle(!folded)}
        >
          {folded ? "Show why" : "Show less"}
        </Button>
      )}
      {onDismiss && (
        <Button size="sm" variant="ghost" className="shrink-0 text-current" onPress={onDismiss}>
          Dismiss
        </Button>
      )}
    </div>
  );
}
