import { Chip } from "@heroui/react";
import type { Rating } from "../bridge/types";
import { RATING_COLORS, RATING_ICONS, RATING_LABELS } from "./ratings";

export function RatingChip({ rating, size = "sm" }: { rating: Rating; size?: "sm" | "md" | "lg" }) {
  const Icon = RATING_ICONS[rating];
  return (
    <Chip color={RATING_COLORS[rating]} size={size} variant="soft" className="shrink-0 gap-1">
      <Icon className="size-3" aria-hidden="true" />
      {RATING_LABELS[rating]}
    </Chip>
  );
}
