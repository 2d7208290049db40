import { Button, Popover, Tooltip } from "@heroui/react";
import { Fragment, useEffect, useRef, useState, type Ref } from "react";
import type { NodeView, Rating, ScanSummary } from "../../bridge/types";
import { RATINGS } from "../../bridge/words";
import { ChevronDownIcon, ChevronRightIcon, InfoIcon, WarningIcon } from "../../components/icons";
import { Panel } from "../../components/Panel";
import { PathText } from "../../components/PathText";
import { RatingDot } from "../../components/RatingDot";
import { RATING_DOT_CLASSES, RATING_LABELS } from "../../components/ratings";
import { countOf, formatDuration, formatSize } from "../../lib/format";
import { atLeast, sizeText } from "../../lib/notCounted";
import { relativeToRoot } from "../../lib/relativeToRoot";
import { useScanStore } from "../../stores/scanStore";
import { useViewStore } from "../../stores/viewStore";
import { unreadRootText } from "./unreadRoot";
import { revealInTree, useRevealInTree } from "./tree/useRevealInTree";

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
      <div className="tabular whitespace-nowrap font-semibold">{formatSize(bytes)}</div>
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
        <div className="shrink-0">
          <div className="text-xs uppercase tracking-wider text-muted">Total</div>
          <div className="tabular whitespace-nowrap text-3xl font-semibold">
            <PartialMark partial={summary.root.partial} />
            {formatSize(summary.totalBytes)}
          </div>
        </div>
        <div className="min-w-0 whitespace-nowrap text-right text-xs text-muted">
          <div>{atLeast(summary.root.partial) + countOf(summary.totalFiles, "file")}</div>
          <div>{countOf(summary.totalDirs, "folder")}</div>
          <div>scanned in {formatDuration(summary.scanMs)}</div>
        </div>
      </div>
      <RatingBar summary={summary} className="mt-4" />
      <RatingFigures summary={summary} />
      <ReclaimableLine summary={summary} className="mt-4 px-3 py-2 text-sm" />
      {notice !== null && (
        <p className="mt-3 flex items-center gap-1.5 text-xs text-muted">
          <InfoIcon className="size-3.5 shrink-0" aria-hidden="true" />
          <span>{notice}</span>
        </p>
      )}
    </Panel>
  );
}

/** "at least" before a total that leaves out a folder the scan did not count. */
function PartialMark({ partial }: { partial: boolean }) {
  return partial ? <span className="text-sm font-normal text-muted">{atLeast(true)}</span> : null;
}

function RatingBar({ summary, className = "" }: { summary: ScanSummary; className?: string }) {
  return (
    <div
      role="img"
      aria-label="Space by rating"
      title={RATINGS.map((r) => `${RATING_LABELS[r]}: ${formatSize(summary.byRating[r])}`).join(" · ")}
      className={`flex h-2.5 overflow-hidden rounded-full bg-default/50 ${className}`}
    >
      {RATINGS.map((rating) => (
        <div
          key={rating}
          className={RATING_DOT_CLASSES[rating]}
          style={{ width: `${percent(summary.byRating[rating], summary.totalBytes)}%` }}
        />
      ))}
    </div>
  );
}

function RatingFigures({ summary }: { summary: ScanSummary }) {
  return (
    <div className="mt-3 grid grid-cols-3 gap-2">
      {RATINGS.map((rating) => (
        <RatingFigure key={rating} rating={rating} bytes={summary.byRating[rating]} />
      ))}
    </div>
  );
}

/** The space a delete can win, or, when the scanned folder could not be read, that nothing was counted. */
function ReclaimableLine({ summary, className }: { summary: ScanSummary; className: string }) {
  const unread = unreadRootText(summary.root);
  if (unread !== null) {
    return (
      <p className={`flex items-center gap-1.5 rounded-xl bg-warning-soft text-warning-soft-foreground ${className}`}>
        <WarningIcon className="size-4 shrink-0" aria-hidden="true" />
        <span>{unread}</span>
      </p>
    );
  }
  // With no Safe folder that holds anything, there is nothing to tick: the line says so.
  if (summary.reclaimableBytes === 0) {
    return <p className={`rounded-xl bg-default/40 ${className}`}>{NOTHING_SAFE}</p>;
  }
  return (
    <p className={`rounded-xl bg-success-soft ${className}`}>
      <span className="whitespace-nowrap font-semibold text-success-soft-foreground">{formatSize(summary.reclaimableBytes)}</span> safe to
      remove: tick Safe folders below to delete them together.
    </p>
  );
}

const NOTHING_SAFE = "0 B safe to remove: no folder here that takes up space is rated Safe.";

/**
 * The summary in a few lines, for a small window: the total with its counts (wrapped rather than
 * cut) and the rating bar, the reclaimable line and any notice. "Details" opens the figures by rating and the largest folders in a layer over the page,
 * so that the tree keeps its rows and stays the one thing that scrolls.
 */
function SummaryStrip({ summary, boxRef }: { summary: ScanSummary; boxRef?: Ref<HTMLDivElement> }) {
  const platform = useViewStore((s) => s.info?.platform);
  const [open, setOpen] = useState(false);
  const notice = partialScanNotice(summary, platform);
  // Each count stays whole; a narrow strip breaks the line between them.
  const counts = [
    `${atLeast(summary.root.partial)}${countOf(summary.totalFiles, "file")}`,
    countOf(summary.totalDirs, "folder"),
    `scanned in ${formatDuration(summary.scanMs)}`,
  ];
  const Chevron = open ? ChevronDownIcon : ChevronRightIcon;
  return (
    <div ref={boxRef} className="mb-3 shrink-0">
      <Panel className="px-4 py-2.5">
        <div className="flex items-center gap-3">
          <span className="text-xs uppercase tracking-wider text-muted">Total</span>
          <span className="tabular shrink-0 whitespace-nowrap text-xl font-semibold">
            <PartialMark partial={summary.root.partial} />
            {formatSize(summary.totalBytes)}
          </span>
          <span className="min-w-0 flex-1 text-xs text-muted">
            {counts.map((count, i) => (
              <Fragment key={i}>
                {i > 0 && " "}
                <span className="whitespace-nowrap">{i < counts.length - 1 ? `${count} ·` : count}</span>
              </Fragment>
            ))}
          </span>
          <RatingBar summary={summary} className="w-32 shrink-0" />
          <Popover isOpen={open} onOpenChange={setOpen}>
            <Button size="sm" variant="ghost" className="shrink-0">
              <Chevron className="size-4" aria-hidden="true" />
              Details
            </Button>
            {/* No taller than the room the layer is given (the window's, less a margin): what
                does not fit scrolls inside it. */}
            <Popover.Content
              placement="bottom end"
              className="scroll-thin w-[min(36rem,calc(100vw-19rem))] overflow-y-auto border border-[var(--glass-border)]"
            >
              <Popover.Dialog aria-label="Scan details">
                <DetailsLayer summary={summary} onClose={() => setOpen(false)} />
              </Popover.Dialog>
            </Popover.Content>
          </Popover>
        </div>
        <ReclaimableLine summary={summary} className="mt-1.5 truncate px-2.5 py-1 text-xs" />
        {notice !== null && (
          <p className="mt-1 flex items-center gap-1.5 px-2.5 text-xs text-muted">
            <InfoIcon className="size-3.5 shrink-0" aria-hidden="true" />
            <span className="truncate" title={notice}>
              {notice}
            </span>
          </p>
        )}
      </Panel>
    </div>
  );
}

/**
 * The figures by rating and the largest folders, over the page. Choosing a folder closes the
 * layer and reveals the folder's row once the layer is gone: until then the page beneath cannot
 * take the keyboard.
 */
function DetailsLayer({ summary, onClose }: { summary: ScanSummary; onClose: () => void }) {
  const chosen = useRef<number | null>(null);
  useEffect(
    () => () => {
      if (chosen.current !== null) void revealInTree(chosen.current);
    },
    [],
  );
  const choose = (id: number) => {
    chosen.current = id;
    onClose();
  };
  return (
    <>
      <RatingFigures summary={summary} />
      <LargestList summary={summary} className="mt-3 border-t border-[var(--glass-border)] pt-3" onReveal={choose} />
    </>
  );
}

function LargestEntry({
  node,
  rootPath,
  firstBytes,
  onReveal,
}: {
  node: NodeView;
  rootPath: string;
  firstBytes: number;
  onReveal: (id: number) => void;
}) {
  const width = Math.max(2, (node.totalBytes / Math.max(1, firstBytes)) * 100);
  return (
    <li>
      <Tooltip delay={400}>
        <Button
          variant="ghost"
          fullWidth
          className="h-auto justify-start gap-3 px-2 py-1.5 text-left text-sm font-normal"
          onPress={() => onReveal(node.id)}
        >
          <RatingDot rating={node.rating} />
          <PathText path={node.path} shown={relativeToRoot(node.path, rootPath)} tooltip={false} className="flex-1" />
          <span className="hidden h-1.5 w-28 shrink-0 overflow-hidden rounded-full bg-default/50 lg:block">
            <span className="block h-full rounded-full bg-accent" style={{ width: `${width}%` }} />
          </span>
          <span className="tabular min-w-20 shrink-0 whitespace-nowrap text-right font-medium">{sizeText(node)}</span>
        </Button>
        <Tooltip.Content>
          <span className="selectable break-all">{node.path}</span>
        </Tooltip.Content>
      </Tooltip>
    </li>
  );
}

/** Choosing a folder reveals its row in the tree, or calls `onReveal` when given. */
function LargestList({
  summary,
  className = "",
  onReveal,
}: {
  summary: ScanSummary;
  className?: string;
  onReveal?: (id: number) => void;
}) {
  const reveal = useRevealInTree();
  const largest = summary.largest.slice(0, LARGEST_SHOWN);
  const firstBytes = largest[0]?.totalBytes ?? 0;
  return (
    <div className={className}>
      <h2 className="text-xs uppercase tracking-wider text-muted">Largest folders</h2>
      <ol aria-label="Largest folders" className="mt-2 flex flex-col">
        {largest.map((node) => (
          <LargestEntry key={node.id} node={node} rootPath={summary.root.path} firstBytes={firstBytes} onReveal={onReveal ?? ((id) => void reveal(id))} />
        ))}
      </ol>
    </div>
  );
}

/**
 * The summary above the folder tree: in full, or as a strip where `compact` (the view decides,
 * by the room the tree keeps). `boxRef` gets the box that shows, for the view to measure.
 */
export function ScanSummaryPanel({ compact, boxRef }: { compact: boolean; boxRef?: Ref<HTMLDivElement> }) {
  const summary = useScanStore((s) => s.summary);
  if (!summary) return null;
  if (compact) return <SummaryStrip summary={summary} boxRef={boxRef} />;
  return (
    <div ref={boxRef} className="mb-3 grid shrink-0 grid-cols-12 gap-3">
      <TotalsPanel summary={summary} />
      <Panel className="col-span-12 p-5 md:col-span-7">
        <LargestList summary={summary} />
      </Panel>
    </div>
  );
}
