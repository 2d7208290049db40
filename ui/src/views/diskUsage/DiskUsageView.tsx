import { Button, ProgressBar, Spinner } from "@heroui/react";
import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { FailureMessage } from "../../components/FailureMessage";
import { FailuresDialog } from "../../components/FailuresDialog";
import { DiskIcon, FolderOpenIcon, RefreshIcon } from "../../components/icons";
import { Logo } from "../../components/Logo";
import { Panel } from "../../components/Panel";
import { ViewHeader } from "../../components/ViewHeader";
import { FOCUS_HOME, focusHome, observeFocusRoom, returnFocus } from "../../lib/focus";
import { formatCount, formatSize } from "../../lib/format";
import { useAfterFirstFrame } from "../../lib/useAfterFirstFrame";
import { useMediaQuery } from "../../lib/useMediaQuery";
import { useScanStore, type ScanPhase } from "../../stores/scanStore";
import { useViewStore } from "../../stores/viewStore";
import { ScanSummaryPanel } from "./ScanSummaryPanel";
import { FolderTree, ROW_HEIGHT } from "./tree/FolderTree";

export function DiskUsageView() {
  const phase = useScanStore((s) => s.phase);
  useFocusOnNewScreen(phase);
  if (phase === "scanning") return <ScanProgressScreen />;
  if (phase === "ready") return <ScanResultView />;
  return <ScanStartScreen />;
}

/**
 * A screen that replaces another (a scan starts, ends or fails, or the result is closed) took the
 * pressed control away with the old one: focus goes to the new screen's home, not the page.
 */
function useFocusOnNewScreen(phase: ScanPhase) {
  const shown = useRef(phase);
  useEffect(() => {
    if (shown.current === phase) return;
    shown.current = phase;
    returnFocus(focusHome);
  }, [phase]);
}

export function ScanStartScreen() {
  const info = useViewStore((s) => s.info);
  const error = useScanStore((s) => s.error);
  const startScan = useScanStore((s) => s.startScan);
  const pickAndScan = useScanStore((s) => s.pickAndScan);

  return (
    <div className="flex flex-1 items-center justify-center">
      <Panel strong className="w-full max-w-lg p-8 text-center">
        <Logo className="mx-auto size-16" />
        <h1 className="mt-4 text-2xl font-semibold tracking-tight">See where your space goes</h1>
        <p className="mt-2 text-sm text-muted">
          Halvex scans a folder, rates everything it finds as <span className="font-medium text-success-soft-foreground">Safe</span>,{" "}
          <span className="font-medium text-warning-soft-foreground">Warning</span> or{" "}
          <span className="font-medium text-danger-soft-foreground">Critical</span>, and helps you reclaim space from caches and build
          clutter.
        </p>
        <div className="mt-6 flex flex-col gap-2">
          <Button
            {...FOCUS_HOME}
            size="lg"
            fullWidth
            variant="primary"
            isDisabled={info === null}
            onPress={() => {
              if (info) void startScan(info.homeDir);
            }}
          >
            <DiskIcon className="size-4" aria-hidden="true" />
            Scan my home folder
          </Button>
          <Button {...FOCUS_HOME} size="lg" fullWidth variant="secondary" onPress={() => void pickAndScan()}>
            <FolderOpenIcon className="size-4" aria-hidden="true" />
            Choose a folder…
          </Button>
        </div>
        {error !== null && <FailureMessage words={error} className="mt-3" />}
        <p className="mt-4 text-sm text-muted">Scanning only reads. Nothing is deleted until you confirm it.</p>
      </Panel>
    </div>
  );
}

function ProgressFigure({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div>
      <div className="text-xs text-muted">{label}</div>
      <div className="tabular text-xl font-semibold">{value}</div>
    </div>
  );
}

export function ScanProgressScreen() {
  const root = useScanStore((s) => s.root) ?? "";
  const progress = useScanStore((s) => s.progress);
  const cancel = useScanStore((s) => s.cancel);
  const current = progress?.current ?? "";

  // The screen's size is its place in the view, never its content's, so it is contained: each
  // progress message changes a few figures, and uncontained their layout redrew the whole
  // window (several times a second, under software painting).
  return (
    <div className="flex flex-1 items-center justify-center [contain:strict]">
      <Panel strong className="w-full max-w-xl p-6">
        <div className="flex items-center gap-3">
          <Spinner size="md" />
          <div className="min-w-0">
            <h1 className="text-lg font-semibold">Scanning…</h1>
            <p className="selectable truncate text-sm text-muted" title={root}>
              {root}
            </p>
          </div>
        </div>
        <ProgressBar isIndeterminate aria-label="Scanning" className="mt-4 w-full">
          <ProgressBar.Track>
            <ProgressBar.Fill />
          </ProgressBar.Track>
        </ProgressBar>
        <div className="mt-5 grid grid-cols-3 text-center">
          <ProgressFigure label="Size found" value={formatSize(progress?.bytes ?? 0)} />
          <ProgressFigure label="Files" value={formatCount(progress?.files ?? 0)} />
          <ProgressFigure label="Folders" value={formatCount(progress?.dirs ?? 0)} />
        </div>
        <p className="mt-4 h-4 truncate font-mono text-[11px] leading-4 text-muted" title={current}>
          {current}
        </p>
        <div className="mt-4 flex justify-end">
          {/* Stops as the button goes down, not as it comes up: a click holds the button for
              a good part of the time a stop takes, and the page is busy drawing meanwhile. */}
          <Button
            {...FOCUS_HOME}
            variant="secondary"
            onPressStart={() => {
              cancel().catch(() => {});
            }}
          >
            Stop scan
          </Button>
        </div>
      </Panel>
    </div>
  );
}

export function ScanResultView() {
  const summary = useScanStore((s) => s.summary);
  const startScan = useScanStore((s) => s.startScan);
  const reset = useScanStore((s) => s.reset);
  const pickAndScan = useScanStore((s) => s.pickAndScan);
  // The header comes first, so that the result (a stopped scan too) shows without waiting for
  // the summary and the tree.
  const bodyShown = useAfterFirstFrame();
  const column = useRef<HTMLDivElement>(null);
  const rowArea = useRef<HTMLDivElement>(null);
  const summaryBox = useRef<HTMLDivElement>(null);
  const compact = useCompactSummary({ column, rowArea, summaryBox }, bodyShown);
  useEffect(() => {
    const el = column.current;
    if (!el || !bodyShown) return;
    const rows = rowArea.current;
    return observeFocusRoom(el, rows ? [el, rows] : [el]);
  }, [bodyShown, summary === null]);
  if (!summary) return null;

  // Rescan the path the last scan was started with, not the canonical root shown above.
  const rescan = () => {
    const root = useScanStore.getState().root;
    if (root !== null) void startScan(root);
  };

  // The header stays in view; below it, in a window too short for all of it, the lines and the
  // summary scroll away, so that the tree keeps its rows.
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <ViewHeader
        title="Disk Usage"
        subtitle={<span className="selectable">{summary.root.path}</span>}
        actions={
          <>
            <Button size="sm" variant="tertiary" onPress={rescan}>
              <RefreshIcon className="size-4" aria-hidden="true" />
              Rescan
            </Button>
            <Button size="sm" variant="secondary" onPress={() => void pickAndScan()}>
              <FolderOpenIcon className="size-4" aria-hidden="true" />
              Scan another folder
            </Button>
            <Button size="sm" variant="ghost" onPress={reset}>
              Close
            </Button>
          </>
        }
      />
      <div ref={column} className="scroll-thin flex min-h-0 flex-1 flex-col overflow-y-auto">
        <UnsavedLine />
        {bodyShown && (
          <>
            <ScanSummaryPanel compact={compact} boxRef={summaryBox} />
            <FolderTree rowAreaRef={rowArea} />
          </>
        )}
      </div>
      <ScanFailuresDialog />
    </div>
  );
}

/** Kept for as long as this scan is loaded, as History will not list it; the user may fold it. */
function UnsavedLine() {
  const unsaved = useScanStore((s) => s.unsaved);
  const folded = useScanStore((s) => s.unsavedFolded);
  const foldUnsaved = useScanStore((s) => s.foldUnsaved);
  if (unsaved === null) return null;
  return (
    <FailureMessage
      words={unsaved}
      tone="warning"
      role="status"
      fold={{ folded, onToggle: foldUnsaved }}
      className="mb-3 shrink-0"
    />
  );
}

/** Folder rows the tree keeps beside the full summary; with less room the summary is a strip. */
const ROWS_BESIDE_FULL_SUMMARY = 8;

/** Windows too short or too narrow for the full summary above a tree of eight rows. */
export const COMPACT_SUMMARY_QUERY = "(max-height: 759px), (max-width: 1099px)";

interface SummaryRoom {
  /** The result's scrolling column, which holds the lines, the summary and the tree. */
  column: RefObject<HTMLDivElement | null>;
  /** The tree's row area. */
  rowArea: RefObject<HTMLDivElement | null>;
  /** The summary's box, full or strip, whichever shows. */
  summaryBox: RefObject<HTMLDivElement | null>;
}

/**
 * Whether the summary shows as a strip (the one place that decides it): in a small window, and
 * wherever the full summary would leave the tree fewer than its rows (notices or lines took the
 * room). The full summary's height is remembered from when it showed, so the choice does not
 * swing back and forth. Measured only as those boxes change size, never per frame.
 */
function useCompactSummary({ column, rowArea, summaryBox }: SummaryRoom, bodyShown: boolean): boolean {
  const small = useMediaQuery(COMPACT_SUMMARY_QUERY);
  const [short, setShort] = useState(false);
  const fullHeight = useRef<number | null>(null);
  const compact = small || short;
  useEffect(() => {
    const el = column.current;
    const rows = rowArea.current;
    const summary = summaryBox.current;
    if (!el || !rows || !summary || !bodyShown || typeof ResizeObserver === "undefined") return;
    const measure = () => {
      const room = rows.clientHeight - Math.max(0, el.scrollHeight - el.clientHeight);
      if (!compact) fullHeight.current = summary.offsetHeight;
      const more = compact ? (fullHeight.current ?? summary.offsetHeight) - summary.offsetHeight : 0;
      setShort(room - more < ROWS_BESIDE_FULL_SUMMARY * ROW_HEIGHT);
    };
    const observer = new ResizeObserver(measure);
    for (const box of [el, rows, summary]) observer.observe(box);
    return () => observer.disconnect();
  }, [column, rowArea, summaryBox, bodyShown, compact]);
  return compact;
}

/** The failures dialog bound to the scan's last delete report that needs attention. */
export function ScanFailuresDialog() {
  const report = useScanStore((s) => s.lastReport);
  const dismissReport = useScanStore((s) => s.dismissReport);
  const close = () => {
    dismissReport();
    // Back to the folder tree, or to the files dialog if one is still open over it.
    returnFocus(focusHome);
  };
  return <FailuresDialog report={report} onClose={close} />;
}
