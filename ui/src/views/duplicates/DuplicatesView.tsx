import { Button, ProgressBar, toast } from "@heroui/react";
import { memo, useCallback, useEffect, useId, useMemo, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/ipc";
import type { DeleteReport, DupeProgress, DupeResult } from "../../bridge/types";
import { FailuresDialog } from "../../components/FailuresDialog";
import { CopyIcon, FolderOpenIcon } from "../../components/icons";
import { Panel } from "../../components/Panel";
import { PathText } from "../../components/PathText";
import { ViewHeader } from "../../components/ViewHeader";
import { formatCount, formatSize, noun } from "../../lib/format";
import { createStore, type StoreHook } from "../../stores/createStore";
import { useViewStore } from "../../stores/viewStore";
import { DeleteDupesDialog } from "./DeleteDupesDialog";
import { DupeGroupList } from "./DupeGroupList";
import {
  keepOnePerGroup,
  NO_TICKS,
  progressText,
  selectedBytes,
  ticksOf,
  toggleTick,
  toSelections,
  type Ticks,
} from "./selection";

/** Minimum file sizes offered, in decimal megabytes. */
const MIN_SIZES = [0.1, 1, 10, 100] as const;
/** Cards drawn at most; the toolbar and "Keep oldest/newest" still cover every group. */
const SHOWN_GROUPS = 400;

/** Finds files with identical content under a folder and deletes the ticked copies. */
export function DuplicatesView() {
  const info = useViewStore((s) => s.info);
  const [result, setResult] = useState<DupeResult | null>(null);
  const [progress, setProgress] = useState<DupeProgress | null>(null);
  const [busy, setBusy] = useState(false);
  const [minSize, setMinSize] = useState<number>(1);
  // The ticks live in a store of this view's own: a tick redraws the card it belongs to and the
  // delete button, not the view and its list.
  const [useTicks] = useState(() => createStore<Ticks>(() => NO_TICKS));
  const [confirmOpen, setConfirmOpen] = useState(false);
  // What the confirmation names, taken when it opens: the ticks cannot change while it shows.
  const [confirmed, setConfirmed] = useState({ count: 0, bytes: 0 });
  const [deleting, setDeleting] = useState(false);
  const [failureReport, setFailureReport] = useState<DeleteReport | null>(null);
  // Why the last search failed, shown in the view until the next one starts.
  const [searchError, setSearchError] = useState<string | null>(null);
  // The minimum size the shown result was searched with (the choice may change since).
  const [searchedMinSize, setSearchedMinSize] = useState(minSize);

  // Answers that arrive after the user left the view are dropped.
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const search = async (root: string) => {
    // Progress may trail the answer on its channel; once answered, the search shows no more.
    let answered = false;
    setBusy(true);
    setResult(null);
    setSearchError(null);
    setSearchedMinSize(minSize);
    useTicks.setState(NO_TICKS);
    setProgress(null);
    try {
      const answer = await api.findDupes(root, Math.round(minSize * 1_000_000), (p) => {
        if (!answered && mounted.current) setProgress(p);
      });
      if (mounted.current) setResult(answer);
    } catch (e) {
      if (mounted.current) {
        toast.danger(errorText(e));
        setSearchError(errorText(e));
      }
    } finally {
      answered = true;
      if (mounted.current) {
        setBusy(false);
        setProgress(null);
      }
    }
  };

  const chooseAndSearch = () => {
    api.pickFolder().then(
      (path) => {
        if (path) void search(path);
      },
      () => {
        // The picker's failures are not reported.
      },
    );
  };

  // One toggle function for the whole life of the view, so that the cards need not re-render
  // when it is handed to them; it reads the current result and ticks at the press.
  const latestResult = useRef(result);
  latestResult.current = result;
  const toggle = useCallback(
    (groupId: number, index: number) => {
      const group = latestResult.current?.groups.find((g) => g.id === groupId);
      if (!group) return;
      const next = toggleTick(useTicks.getState(), group, index);
      if (next) useTicks.setState(next);
      else toast.warning("At least one copy must be kept.");
    },
    [useTicks],
  );

  const keep = useCallback(
    (which: "oldest" | "newest") => {
      const current = latestResult.current;
      if (current) useTicks.setState(ticksOf(keepOnePerGroup(current, which)));
    },
    [useTicks],
  );

  const openConfirm = useCallback(() => {
    const { selected } = useTicks.getState();
    setConfirmed({ count: selected.size, bytes: selectedBytes(selected, latestResult.current) });
    setConfirmOpen(true);
  }, [useTicks]);

  const deleteSelected = async () => {
    setConfirmOpen(false);
    // The choice names the list it was made in, so the back end can refuse it for another.
    const shown = latestResult.current;
    if (!shown) return;
    // Further deletes wait for this answer: the same selection sent again would name copies by
    // positions that this delete shifts.
    setDeleting(true);
    try {
      const { report, result: after } = await api.deleteDupes(shown.resultId, toSelections(useTicks.getState().selected));
      if (!mounted.current) return;
      setResult(after);
      useTicks.setState(NO_TICKS);
      if (report.failures.length > 0) setFailureReport(report);
      else toast.success(`Freed ${formatSize(report.bytesFreed)}`);
    } catch (e) {
      if (mounted.current) toast.danger(errorText(e));
    } finally {
      if (mounted.current) setDeleting(false);
    }
  };

  const sizeSelectId = useId();
  const shownGroups = useMemo(() => result?.groups.slice(0, SHOWN_GROUPS) ?? [], [result]);
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <ViewHeader
        title="Duplicates"
        subtitle={result ? <PathText path={result.root} className="selectable" /> : "Find identical files (same content) inside a folder."}
        actions={
          <>
            <label htmlFor={sizeSelectId} className="text-sm text-muted">
              Min size
            </label>
            <select
                id={sizeSelectId}
                className="rounded-lg border border-separator bg-field-background px-2 py-1 text-sm text-foreground"
                value={minSize}
                disabled={busy}
                onChange={(e) => setMinSize(Number(e.target.value))}
              >
                {MIN_SIZES.map((mb) => (
                  <option key={mb} value={mb}>
                    {mb} MB
                  </option>
                ))}
              </select>
            <Button size="sm" variant="secondary" isDisabled={busy || !info} onPress={() => info && void search(info.homeDir)}>
              Scan home folder
            </Button>
            <Button size="sm" variant="primary" isDisabled={busy} onPress={chooseAndSearch}>
              <FolderOpenIcon className="size-4" aria-hidden="true" />
              Choose folder…
            </Button>
          </>
        }
      />

      {busy && <SearchProgress progress={progress} />}

      {!busy && !result && (
        <Panel className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center">
          {searchError !== null && (
            <p role="alert" className="selectable max-w-md text-sm text-danger">
              {searchError}
            </p>
          )}
          <CopyIcon className="size-10 text-muted" aria-hidden="true" />
          <p className="max-w-md text-sm text-muted">
            Duplicates are matched by full content, not just name or size. You always keep at least one copy, and files in
            Critical folders can't be removed here.
          </p>
        </Panel>
      )}

      {!busy && result && (
        // The panel takes the view's height whatever it holds (flex-1 from a zero basis), so its
        // size is contained: a changed count or tick inside lays out and redraws only what
        // changed, not the panel and the view around it (a full redraw under software painting).
        <Panel className="flex min-h-0 flex-1 flex-col p-3 [contain:size_layout]">
          <div className="mb-2 flex flex-wrap items-center gap-2 px-1 text-sm">
            <span>
              <span className="font-semibold">{formatCount(result.groups.length)}</span> {noun(result.groups.length, "group")} ·{" "}
              <span className="tabular font-semibold">{formatSize(result.wastedBytes)}</span> in extra copies
            </span>
            <div className="ml-auto flex items-center gap-2">
              <Button size="sm" variant="ghost" isDisabled={result.groups.length === 0} onPress={() => keep("oldest")}>
                Keep oldest
              </Button>
              <Button size="sm" variant="ghost" isDisabled={result.groups.length === 0} onPress={() => keep("newest")}>
                Keep newest
              </Button>
              <DeleteButton useTicks={useTicks} deleting={deleting} onPress={openConfirm} />
            </div>
          </div>
          {result.groups.length === 0 ? (
            <NoDuplicates result={result} minSize={searchedMinSize} />
          ) : (
            <DupeGroupList groups={shownGroups} useTicks={useTicks} onToggle={toggle} />
          )}
        </Panel>
      )}

      <DeleteDupesDialog
        isOpen={confirmOpen}
        count={confirmed.count}
        bytes={confirmed.bytes}
        platform={info?.platform}
        onCancel={() => setConfirmOpen(false)}
        onConfirm={() => void deleteSelected()}
      />
      <FailuresDialog report={failureReport} onClose={() => setFailureReport(null)} />
    </div>
  );
}

/** An empty result: what was searched, so that "nothing" is known to be about that folder. */
function NoDuplicates({ result, minSize }: { result: DupeResult; minSize: number }) {
  return (
    <div className="scroll-thin flex min-h-0 flex-1 flex-col items-center overflow-auto p-6 text-center text-sm text-muted">
      <p>No duplicates found.</p>
      <p className="mt-1">
        {result.cancelled
          ? "The search was stopped before it found any."
          : `No two files of ${minSize} MB or more in this folder have the same content:`}
      </p>
      <PathText path={result.root} className="selectable mt-1 max-w-full font-mono text-xs" />
    </div>
  );
}

/** The danger button, the only part of the toolbar that follows the ticks. */
const DeleteButton = memo(function DeleteButton({
  useTicks,
  deleting,
  onPress,
}: {
  useTicks: StoreHook<Ticks>;
  deleting: boolean;
  onPress: () => void;
}) {
  const count = useTicks((s) => s.selected.size);
  return (
    <Button size="sm" variant="danger" isDisabled={count === 0 || deleting} onPress={onPress}>
      {count > 0 ? `Delete ${count} selected` : "Delete selected"}
    </Button>
  );
});

function SearchProgress({ progress }: { progress: DupeProgress | null }) {
  const { stage, counter } = progressText(progress);
  const indeterminate = !progress || progress.total === 0;
  const percent = indeterminate ? undefined : (progress.done / progress.total) * 100;
  return (
    <Panel className="mb-3 p-4">
      <div className="mb-2 flex items-center justify-between gap-3 text-sm text-muted">
        <span>{stage}</span>
        <span className="tabular">{counter}</span>
      </div>
      <ProgressBar aria-label="Finding duplicates" isIndeterminate={indeterminate} value={percent} className="w-full">
        <ProgressBar.Track>
          <ProgressBar.Fill />
        </ProgressBar.Track>
      </ProgressBar>
      <div className="mt-2 flex justify-end">
        <Button
          size="sm"
          variant="tertiary"
          onPress={() => {
            api.cancelJob().catch(() => {
              // Nothing to tell: the search answers either way.
            });
          }}
        >
          Stop
        </Button>
      </div>
    </Panel>
  );
}
