import { Button, ProgressBar, toast } from "@heroui/react";
import { useCallback, useEffect, useId, useMemo, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/ipc";
import type { DeleteReport, DupeProgress, DupeResult } from "../../bridge/types";
import { FailuresDialog } from "../../components/FailuresDialog";
import { CopyIcon, FolderOpenIcon } from "../../components/icons";
import { Panel } from "../../components/Panel";
import { ViewHeader } from "../../components/ViewHeader";
import { formatSize } from "../../lib/format";
import { useViewStore } from "../../stores/viewStore";
import { DeleteDupesDialog } from "./DeleteDupesDialog";
import { DupeGroupList } from "./DupeGroupList";
import {
  keepOnePerGroup,
  progressText,
  selectedBytes,
  ticksByGroup,
  toggleCopy,
  toSelections,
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
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [failureReport, setFailureReport] = useState<DeleteReport | null>(null);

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
    setSelected(new Set());
    setProgress(null);
    try {
      const answer = await api.findDupes(root, Math.round(minSize * 1_000_000), (p) => {
        if (!answered && mounted.current) setProgress(p);
      });
      if (mounted.current) setResult(answer);
    } catch (e) {
      if (mounted.current) toast.danger(errorText(e));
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
  // when it is handed to them; it reads the current result and selection at the press.
  const latest = useRef({ result, selected });
  latest.current = { result, selected };
  const toggle = useCallback((groupId: number, index: number) => {
    const group = latest.current.result?.groups.find((g) => g.id === groupId);
    if (!group) return;
    const next = toggleCopy(latest.current.selected, group, index);
    if (next) setSelected(next);
    else toast.warning("At least one copy must be kept.");
  }, []);

  const keep = (which: "oldest" | "newest") => {
    if (result) setSelected(keepOnePerGroup(result, which));
  };

  const deleteSelected = async () => {
    setConfirmOpen(false);
    // Further deletes wait for this answer: the same selection sent again would name copies by
    // positions that this delete shifts.
    setDeleting(true);
    try {
      const { report, result: after } = await api.deleteDupes(toSelections(selected));
      if (!mounted.current) return;
      setResult(after);
      setSelected(new Set());
      if (report.failures.length > 0) setFailureReport(report);
      else toast.success(`Freed ${formatSize(report.bytesFreed)}`);
    } catch (e) {
      if (mounted.current) toast.danger(errorText(e));
    } finally {
      if (mounted.current) setDeleting(false);
    }
  };

  const sizeSelectId = useId();
  const count = selected.size;
  const ticks = useMemo(() => ticksByGroup(selected), [selected]);
  const shownGroups = useMemo(() => result?.groups.slice(0, SHOWN_GROUPS) ?? [], [result]);
  const bytes = useMemo(() => selectedBytes(selected, result), [selected, result]);
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <ViewHeader
        title="Duplicates"
        subtitle={result ? <span className="selectable">{result.root}</span> : "Find identical files (same content) inside a folder."}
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
          <CopyIcon className="size-10 text-muted" aria-hidden="true" />
          <p className="max-w-md text-sm text-muted">
            Duplicates are matched by full content, not just name or size. You always keep at least one copy, and files in
            Critical folders can't be removed here.
          </p>
        </Panel>
      )}

      {!busy && result && (
        <Panel className="flex min-h-0 flex-1 flex-col p-3">
          <div className="mb-2 flex flex-wrap items-center gap-2 px-1 text-sm">
            <span>
              <span className="font-semibold">{result.groups.length}</span> group{result.groups.length === 1 ? "" : "s"} ·{" "}
              <span className="tabular font-semibold">{formatSize(result.wastedBytes)}</span> in extra copies
            </span>
            <div className="ml-auto flex items-center gap-2">
              <Button size="sm" variant="ghost" onPress={() => keep("oldest")}>
                Keep oldest
              </Button>
              <Button size="sm" variant="ghost" onPress={() => keep("newest")}>
                Keep newest
              </Button>
              <Button size="sm" variant="danger" isDisabled={count === 0 || deleting} onPress={() => setConfirmOpen(true)}>
                {count > 0 ? `Delete ${count} selected` : "Delete selected"}
              </Button>
            </div>
          </div>
          {result.groups.length === 0 ? (
            <div className="scroll-thin flex min-h-0 flex-1 flex-col overflow-auto">
              <p className="p-6 text-center text-sm text-muted">No duplicates found.</p>
            </div>
          ) : (
            <DupeGroupList groups={shownGroups} ticks={ticks} onToggle={toggle} />
          )}
        </Panel>
      )}

      <DeleteDupesDialog
        isOpen={confirmOpen}
        count={count}
        bytes={bytes}
        platform={info?.platform}
        onCancel={() => setConfirmOpen(false)}
        onConfirm={() => void deleteSelected()}
      />
      <FailuresDialog report={failureReport} onClose={() => setFailureReport(null)} />
    </div>
  );
}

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
