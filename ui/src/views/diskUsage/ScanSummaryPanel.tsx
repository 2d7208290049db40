import { Button, Tooltip } from "@heroui/react";
import type { NodeView, Rating, ScanSummary } from "../../bridge/types";
import { InfoIcon } from "../../components/icons";
import { Panel } from "../../components/Panel";
import { RatingDot } from "../../components/RatingDot";
import { RATING_DOT_CLASSES, RATING_LABELS } from "../../components/ratings";
import { countOf, formatDuration, formatSize } from "../../lib/format";
import { useScanStore } from "../../stores/scanStore";
import { useViewStore } from "../../stores/viewStore";
import { relativeToRoot } from "./relativeToRoot";
import { useRevealInTree } from "./tree/useRevealInTree";

const RATINGS: Rating[] = ["safe", "warning", "critical"];
/** The back end sends up to ten; the panel has room for seven. */
const LARGEST_SHOWN = 7;

const percent = (part: number, whole: number) => (whole > 0 ? (part / whole) * 100 : 0);

function RatingFigure({ rating, bytes }: { rating: Rating; bytes: number }) {
  return (
    <div>
      <div className="flex items-center gap-1.5 text-xs text-muted">
        <RatingDot rating={rating} />
        {RATING_LABELS[rating]}
      </div>
      <div className="tabular font-semibold">{formatSize(bytes)}</div>
    </div>
  );
}

/** Why the sizes may be incomplete: a stopped scan, folders that could not be read, or both. */
export function partialScanNotice(summary: ScanSummary, platform: string | undefined): string | null {
  if (summary.unreadableDirs === 0 && !summary.cancelled) return null;
  let text = summary.cancelled ? "Scan was stopped early; sizes are partial. " : "";
  if (summary.unreadableDirs > 0) {
    const n = summary.unreadableDirs;
    text += `${countOf(n, "folder")} could not be read`;
    text +=
      platform === "macos"
        ? ". Grant Full Disk Access in System Settings › Privacy & Security to include them."
        : ".";
  }
  return text;
}

function TotalsPanel({ summary }: { summary: ScanSummary }) {
  const platform = useViewStore((s) => s.info?.platform);
  const notice = partialScanNotice(summary, platform);
  return (
    <Panel className="col-span-12 p-5 md:col-span-5">
      <div className="flex items-start justify-between gap-4">
        <div>
          <div className="text-xs uppercase tracking-wider text-muted">Total</div>
          <div className="tabular text-3xl font-semibold">{formatSize(summary.totalBytes)}</div>
        </div>
        <div className="text-right text-xs text-muted">
          <div>{countOf(summary.totalFiles, "file")}</div>
          <div>{countOf(summary.totalDirs, "folder")}</div>
          <div>scanned in {formatDuration(summary.scanMs)}</div>
        </div>
      </div>
      <div role="img" aria-label="Space by rating" className="mt-4 flex h-2.5 overflow-hidden rounded-full bg-default/50">
        {RATINGS.map((rating) => (
          <div
            key={rating}
            className={RATING_DOT_CLASSES[rating]}
            style={{ width: `${percent(summary.byRating[rating], summary.totalBytes)}%` }}
          />
        ))}
      </div>
      <div className="mt-3 grid grid-cols-3 gap-2">
        {RATINGS.map((rating) => (
          <RatingFigure key={rating} rating={rating} bytes={summary.byRating[rating]} />
        ))}
      </div>
      <p className="mt-4 rounded-xl bg-success-soft px-3 py-2 text-sm">
        <span className="font-semibold text-success">{formatSize(summary.reclaimableBytes)}</span> safe to remove: tick
        Safe folders below to delete them together.
      </p>
      {notice !== null && (
        <p className="mt-3 flex items-center gap-1.5 text-xs text-muted">
          <InfoIcon className="size-3.5 shrink-0" aria-hidden="true" />
          <span>{notice}</span>
        </p>
      )}
    </Panel>
  );
}

function LargestEntry({ node, rootPath, firstBytes }: { node: NodeView; rootPath: string; firstBytes: number }) {
  const reveal = useRevealInTree();
  const width = Math.max(2, (node.totalBytes / Math.max(1, firstBytes)) * 100);
  return (
    <li>
      <Tooltip delay={400}>
        <Button
          variant="ghost"
          fullWidth
          className="h-auto justify-start gap-3 px-2 py-1.5 text-left text-sm font-normal"
          onPress={() => void reveal(node.id)}
        >
          <RatingDot rating={node.rating} />
          <span className="min-w-0 flex-1 truncate">{relativeToRoot(node.path, rootPath)}</span>
          <span className="hidden h-1.5 w-28 shrink-0 overflow-hidden rounded-full bg-default/50 lg:block">
            <span className="block h-full rounded-full bg-accent" style={{ width: `${width}%` }} />
          </span>
          <span className="tabular w-20 shrink-0 text-right font-medium">{formatSize(node.totalBytes)}</span>
        </Button>
        <Tooltip.Content>
          <span className="selectable break-all">{node.path}</span>
        </Tooltip.Content>
      </Tooltip>
    </li>
  );
}

function LargestPanel({ summary }: { summary: ScanSummary }) {
  const largest = summary.largest.slice(0, LARGEST_SHOWN);
  const firstBytes = largest[0]?.totalBytes ?? 0;
  return (
    <Panel className="col-span-12 p-5 md:col-span-7">
      <h2 className="text-xs uppercase tracking-wider text-muted">Largest folders</h2>
      <ol className="mt-2 flex flex-col">
        {largest.map((node) => (
          <LargestEntry key={node.id} node={node} rootPath={summary.root.path} firstBytes={firstBytes} />
        ))}
      </ol>
    </Panel>
  );
}

export function ScanSummaryPanel() {
  const summary = useScanStore((s) => s.summary);
  if (!summary) return null;
  return (
    <div className="mb-3 grid grid-cols-12 gap-3">
      <TotalsPanel summary={summary} />
      <LargestPanel summary={summary} />
    </div>
  );
}
