import type { NodeView } from "../../../bridge/types";
import { RATINGS } from "../../../bridge/words";
import { RATING_DOT_CLASSES, RATING_LABELS } from "../../../components/ratings";
import { formatSize } from "../../../lib/format";

/** A folder's share of its parent, split by what is inside it under each rating. */
export function ShareBar({ node, share }: { node: NodeView; share: number }) {
  const segments = RATINGS.filter((rating) => node.byRating[rating] > 0);
  const description = segments
    .map((rating) => `${RATING_LABELS[rating]}: ${formatSize(node.byRating[rating])}`)
    .join(" · ");
  const inside = node.byRating.safe + node.byRating.warning + node.byRating.critical || 1;
  return (
    <div role="img" aria-label={`Inside: ${description}`} title={description} className="h-1.5 rounded-full bg-default/50">
      <div
        className="flex h-full overflow-hidden rounded-full opacity-70"
        style={{ width: `${Math.max(1, share * 100)}%` }}
      >
        {segments.map((rating) => (
          <div
            key={rating}
            className={RATING_DOT_CLASSES[rating]}
            style={{ width: `${(node.byRating[rating] / inside) * 100}%` }}
          />
        ))}
      </div>
    </div>
  );
}
