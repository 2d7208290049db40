import { Button, Chip } from "@heroui/react";
import { Fragment, useEffect, useRef, type KeyboardEvent } from "react";
import { api } from "../../bridge/api";
import type { ChangeKind, ScanChange, ScanComparison, ScanRecord } from "../../bridge/types";
import { FailureMessage } from "../../components/FailureMessage";
import { TrashIcon } from "../../components/icons";
import { Panel } from "../../components/Panel";
import { PathText } from "../../components/PathText";
import { SizeDelta } from "../../components/SizeDelta";
import { ViewHeader } from "../../components/ViewHeader";
import { returnFocus } from "../../lib/focus";
import { explainFailure, type FailureWords } from "../../lib/failureWords";
import { formatSize } from "../../lib/format";
import { createHistoryStore, type DeleteFailure } from "../../stores/historyStore";
import { useScanStore, type NotSaved } from "../../stores/scanStore";
import { useViewScopedStore } from "../../stores/viewScope";
import { groupByRoot, keptFromText, neighbourOf, scanLabels, type ScanGroup } from "./history";

const CHANGE_COLORS: Record<ChangeKind, "warning" | "success"> = {
  grown: "warning",
  new: "warning",
  shrunk: "success",
  gone: "success",
};

/**
 * True of what History lists: a scan that could not be saved this session is not among them, nor
 * is one of a folder that could not be read (it counted nothing, so it is not kept).
 */
export function historySubtitle(notSaved: NotSaved | null, unreadScans = 0): string {
  const pick = "Pick two scans of the same folder to see what grew or shrank.";
  if (notSaved) return `${notSaved.count === 1 ? "A scan was" : "Some scans were"} not saved. ${pick}`;
  if (unreadScans > 0) return `Every finished scan of a folder that could be read is saved. ${pick}`;
  return `Every finished scan is saved. ${pick}`;
}

/** How many scans of this session are missing here, and why the latest one is. */
function notSavedWords({ count, reason }: NotSaved): FailureWords {
  const scans = count === 1 ? "1 scan since Halvex started was" : `${count} scans since Halvex started were`;
  return explainFailure(`${scans} not saved, so History does not list ${count === 1 ? "it" : "them"}`, reason);
}

/** Saved scans by folder, the size change since each folder's previous scan, and a comparison of two. */
export function HistoryView() {
  // One store per showing of the view: leaving it drops its state and any late answers.
  const store = useViewScopedStore(
    () => createHistoryStore(api),
    (s) => void s.getState().load(),
  );
  const scans = store((s) => s.scans);
  const picks = store((s) => s.picks);
  const comparison = store((s) => s.comparison);
  const loadFailure = store((s) => s.loadFailure);
  const compareFailure = store((s) => s.compareFailure);
  const deleteFailure = store((s) => s.deleteFailure);
  const { pick: pickScan, remove: removeScan, dismissDeleteFailure } = store.getState();
  const pick = (scan: ScanRecord) => void pickScan(scan);
  const notSaved = useScanStore((s) => s.notSaved);
  const unreadScans = useScanStore((s) => s.unreadScans);
  const listRef = useRef<HTMLDivElement>(null);
  const rowOf = (id: number | null) => listRef.current?.querySelector<HTMLElement>(`[data-scan-id="${id}"]`);
  const dismissFailure = () => {
    // Focus goes to the row before the button goes with the line.
    rowOf(deleteFailure?.id ?? null)?.focus();
    dismissDeleteFailure();
  };
  const remove = async (scan: ScanRecord) => {
    // The row goes with its scan: focus moves to the row that takes its place.
    const next = neighbourOf(scans ?? [], scan);
    if (!(await removeScan(scan))) return;
    returnFocus(() => rowOf(next) ?? listRef.current);
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {/* The header keeps a subtitle to one line; this one wraps, so a narrow window shows it whole. */}
      <ViewHeader
        title="Scan History"
        subtitle={<span className="whitespace-normal">{historySubtitle(notSaved, unreadScans)}</span>}
      />
      {notSaved && <FailureMessage words={notSavedWords(notSaved)} tone="warning" role="status" className="mb-3 shrink-0" />}
      <div className="grid min-h-0 flex-1 grid-cols-12 gap-3">
        <Panel className="scroll-thin col-span-12 min-h-0 overflow-auto p-3 lg:col-span-5">
          {loadFailure && <FailureMessage words={loadFailure} className="mb-3" />}
          <div ref={listRef} tabIndex={-1} className="outline-none">
            {scans?.length === 0 && <p className="p-6 text-center text-sm text-muted">No scans yet. Run a scan from Disk Usage.</p>}
            {scans &&
              groupByRoot(scans).map((group) => (
                <ScanGroupBlock
                  key={group.root}
                  group={group}
                  picks={picks}
                  failure={deleteFailure}
                  onPick={pick}
                  onDelete={(s) => void remove(s)}
                  onDismissFailure={dismissFailure}
                />
              ))}
          </div>
        </Panel>
        <Panel className="col-span-12 flex min-h-0 flex-col p-4 lg:col-span-7">
          {comparison ? (
            <ComparisonPanel comparison={comparison} />
          ) : compareFailure ? (
            <FailureMessage words={compareFailure} className="m-auto max-w-md" />
          ) : (
            <p className="m-auto max-w-xs text-center text-sm text-muted">
              {picks.length === 1 ? "Pick one more scan of the same folder." : "Select two scans to compare them."}
            </p>
          )}
        </Panel>
      </div>
    </div>
  );
}

function ScanGroupBlock({
  group,
  picks,
  failure,
  onPick,
  onDelete,
  onDismissFailure,
}: {
  group: ScanGroup;
  picks: number[];
  failure: DeleteFailure | null;
  onPick: (scan: ScanRecord) => void;
  onDelete: (scan: ScanRecord) => void;
  onDismissFailure: () => void;
}) {
  const labels = scanLabels(group.scans);
  return (
    <div role="group" aria-label={group.root} className="mb-4">
      <PathText path={group.root} className="selectable mb-1 px-2 text-xs font-medium text-muted" />
      <div className="flex flex-col gap-1">
        {group.scans.map((scan, i) => (
          <Fragment key={scan.id}>
            <ScanRow
              scan={scan}
              label={labels.get(scan.id)!}
              older={group.scans[i + 1]}
              picked={picks.includes(scan.id)}
              onPick={() => onPick(scan)}
              onDelete={() => onDelete(scan)}
            />
            {/* Said under the row whose delete failed, until dismissed. */}
            {failure?.id === scan.id && <RowFailure failure={failure} onDismiss={onDismissFailure} />}
          </Fragment>
        ))}
      </div>
    </div>
  );
}

/**
 * A delete of a saved scan that failed, under its row: it comes into view whole as it appears,
 * also when the row lies at the foot of the list, which scrolls.
 */
function RowFailure({ failure, onDismiss }: { failure: DeleteFailure; onDismiss: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.scrollIntoView?.({ block: "nearest" });
  }, [failure]);
  return (
    <FailureMessage words={failure.words} onDismiss={onDismiss} boxRef={box} className="mx-1" />
  );
}

function ScanRow({
  scan,
  label,
  older,
  picked,
  onPick,
  onDelete,
}: {
  scan: ScanRecord;
  /** What tells this scan from the others of its folder. */
  label: string;
  older: ScanRecord | undefined;
  picked: boolean;
  onPick: () => void;
  onDelete: () => void;
}) {
  const onKeyDown = (e: KeyboardEvent) => {
    // Only keys aimed at the row itself; the delete button inside handles its own.
    if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
    e.preventDefault();
    onPick();
  };
  const look = picked ? "bg-accent-soft" : "hover:bg-default/40";
  return (
    <div
      role="button"
      tabIndex={0}
      data-scan-id={scan.id}
      aria-pressed={picked}
      onClick={onPick}
      onKeyDown={onKeyDown}
      className={`group flex items-center gap-3 rounded-xl px-3 py-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-accent ${look}`}
    >
      <span className="flex-1 whitespace-nowrap">{label}</span>
      {older && <SizeDelta bytes={scan.totalBytes - older.totalBytes} />}
      <span className="tabular w-20 text-right font-medium">{formatSize(scan.totalBytes)}</span>
      {/* A press on the button stays there (React Aria stops its propagation): deleting never picks. */}
      <Button
        isIconOnly
        size="sm"
        variant="ghost"
        aria-label="Delete this history entry"
        className="opacity-0 group-hover:opacity-100 focus-visible:opacity-100"
        onPress={onDelete}
      >
        <TrashIcon className="size-4" aria-hidden="true" />
      </Button>
    </div>
  );
}

function ComparisonPanel({ comparison }: { comparison: ScanComparison }) {
  const { older, newer, changes } = comparison;
  const labels = scanLabels([older, newer]);
  return (
    <>
      <div className="mb-3 flex items-center justify-between gap-3 text-sm">
        <div>
          <div className="text-xs text-muted">
            {labels.get(older.id)} → {labels.get(newer.id)}
          </div>
          <div className="tabular text-xl font-semibold">
            {formatSize(older.totalBytes)} → {formatSize(newer.totalBytes)}
          </div>
        </div>
        <SizeDelta bytes={newer.totalBytes - older.totalBytes} large />
      </div>
      <ul className="scroll-thin min-h-0 flex-1 overflow-auto rounded-xl bg-default/30 p-1" aria-label="Changed folders">
        {changes.length === 0 ? (
          <li className="p-6 text-center text-sm text-muted">No folder changed size.</li>
        ) : (
          changes.map((change, i) => <ChangeRow key={`${i}:${change.relPath}`} change={change} />)
        )}
      </ul>
    </>
  );
}

function ChangeRow({ change }: { change: ScanChange }) {
  // Left out of the newer scan: under the size a scan keeps now, or gone; never claim which.
  const leftOut = change.kind === "gone";
  return (
    <li className="flex items-center gap-3 rounded-lg px-2 py-1.5 text-sm">
      <Chip size="sm" variant="soft" color={CHANGE_COLORS[change.kind]} className="w-16 justify-center">
        {leftOut ? "smaller" : change.kind}
      </Chip>
      <div className="flex min-w-0 flex-1 flex-col">
        {change.relPath === "" ? (
          <span className="truncate">(whole folder)</span>
        ) : (
          <PathText path={change.relPath} className="selectable" />
        )}
        {leftOut && (
          <span className="text-xs text-muted">under {keptFromText(change.smallestSaved)} now, or gone</span>
        )}
      </div>
      <span className="tabular w-36 shrink-0 whitespace-nowrap text-right text-xs text-muted">
        {leftOut ? `was ${formatSize(change.before)}` : `${formatSize(change.before)} → ${formatSize(change.after)}`}
      </span>
      {leftOut ? <span className="w-24 shrink-0" /> : <SizeDelta bytes={change.delta} />}
    </li>
  );
}
