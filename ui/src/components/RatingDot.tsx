import type { Rating } from "../bridge/types";
import { RATING_DOT_CLASSES, RATING_LABELS } from "./ratings";

export function RatingDot({ rating }: { rating: Rating }) {
  const label = RATING_LABELS[rating];
  return (
    <span
      role="img"
      aria-label={label}
      title={label}
      className={`inline-block size-2 shrink-0 rounded-full ${RATING_DOT_CLASSES[rating]}`}
    />
  );
}
