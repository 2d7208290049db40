import { formatSize } from "../lib/format";
import { ArrowDownIcon, ArrowUpIcon } from "./icons";

/** A change of size between two scans: growth in warning colour, a shrink in success colour. */
export function SizeDelta({ bytes, large = false }: { bytes: number; large?: boolean }) {
  if (bytes === 0) return <span className="tabular w-20 text-right text-xs text-muted">±0</span>;
  const grew = bytes > 0;
  const Arrow = grew ? ArrowUpIcon : ArrowDownIcon;
  const classes = [
    "tabular flex w-24 items-center justify-end gap-0.5",
    large ? "text-base font-semibold" : "text-xs",
    grew ? "text-warning-soft-foreground" : "text-success-soft-foreground",
  ].join(" ");
  return (
    <span className={classes}>
      <Arrow className="size-3" />
      {formatSize(Math.abs(bytes))}
    </span>
  );
}
