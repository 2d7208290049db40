import type { FailureReason, Rating } from "../bridge/types";
import { CheckCircleIcon, ShieldAlertIcon, WarningIcon, type Icon } from "./icons";

export const RATING_LABELS: Record<Rating, string> = {
  safe: "Safe",
  warning: "Warning",
  critical: "Critical",
};

/** HeroUI colour names of the ratings. */
export const RATING_COLORS: Record<Rating, "success" | "warning" | "danger"> = {
  safe: "success",
  warning: "warning",
  critical: "danger",
};

export const RATING_DOT_CLASSES: Record<Rating, string> = {
  safe: "bg-success",
  warning: "bg-warning",
  critical: "bg-danger",
};

export const RATING_ICONS: Record<Rating, Icon> = {
  safe: CheckCircleIcon,
  warning: WarningIcon,
  critical: ShieldAlertIcon,
};

/** Why an item could not be deleted; one that changed since it was shown is said as it was shown (failureWords.ts). */
export const FAILURE_LABELS: Record<Exclude<FailureReason, "changedSinceShown">, string> = {
  inUse: "In use by another app",
  readOnly: "Read-only (left unchanged)",
  permissionDenied: "No permission",
  notFound: "Already gone",
  guarded: "Protected location",
  notAllowed: "Not allowed for this rating",
  notEmpty: "Folder kept (items inside were left)",
  cancelled: "Stopped",
  other: "Could not delete",
};
