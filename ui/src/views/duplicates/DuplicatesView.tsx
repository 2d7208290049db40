import { Button, ProgressBar } from "@heroui/react";
import { memo, useId, useLayoutEffect, useMemo, useRef } from "react";
import { api } from "../../bridge/api";
import type { DupeProgress, DupeResult } from "../../bridge/types";
import { FailureMessage } from "../../components/FailureMessage";
import { FailuresDialog } from "../../components/FailuresDialog";
import { CopyIcon, FolderOpenIcon, InfoIcon } from "../../components/icons";
import { Panel } from "../../components/Panel";
import { PathText } from "../../components/PathText";
import { ViewHeader } from "../../components/ViewHeader";
import { keepFocusFromFalling, returnFocus } from "../../lib/focus";
import { countOf, formatCount, formatSize, noun } from "../../lib/format";
import type { StoreHook } from "../../stores/createStore";
import { createDupesStore, type SearchFailure } from "../../stores/dupesStore";
import { toasts } from "../../stores/notices";
import { useViewScopedStore } from "../../stores/viewScope";
import { useViewStore } from "../../stores/viewStore";
import { DeleteDupesDialog } from "./DeleteDupesDialog";
import { DupeGroupList } from "./DupeGroupList";
import { progressText, type Ticks } from "./selection";

/** Minimum file sizes offered, in decimal megabytes. */
const MIN_SIZES = [0.1, 1, 10, 100] as const;
/** Cards drawn at most; the toolbar and "Keep oldest/newest" still cover every group. */
const SHOWN_GROUPS = 400;

/** Finds files with identical content under a folder and deletes the ticked copies. */
export function DuplicatesView() {
  const info = useViewStore((s) => s.info);
  // One store per showing of the view: leaving it drops its state and any late answers.
  const store = useViewScopedStore(() => createDupesStore(api, toasts));
  const result = store((s) => s.result);
  const progress = store((s) => s.progress);
  const busy = store((s) => s.busy);
  const minSize = store((s) => s.minSize);
  const searchedMinSize = store((s) => s.searchedMinSize);
  const searchError = store((s) => s.searchError);
  const confirmOpen = store((s) => s.confirmOpen);
  const confirmed = store((s) => s.confirmed);
  const deleting = store((s) => s.deleting);
  const failureReport = store((s) => s.failureReport);
  const { search, chooseAndSearch, setMinSize, toggle, keep, openConfirm, closeConfirm, deleteSelected, dismissFailures, stop } =
    store.getState();
  const useTicks = store.ticks;

  const sizeSelectId = useId();
  // A search disables the button that started it, and a delete takes the list it came from:
  // focus then comes back to the button, or after a delete to "Keep oldest" (or, with no groups
  // left, to "Choose folder…").
  const homeButton = useRef<HTMLButtonElement>(null);
  const chooseButton = useRef<HTMLButtonElement>(null);
  const keepButton = useRef<HTMLButtonElement>(null);
  const afterDelete = () => {
    const keep = keepButton.current;
    return keep && !keep.matches(":disabled") ? keep : chooseButton.current;
  };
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
                // The engine's own focus ring is too faint on the dark page: the accent, as an
                // outline (WebKit draws no box shadow on a native select).
                className="rounded-lg border border-separator bg-field-background px-2 py-1 text-sm text-foreground outline-none focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent focus-visible:outline-solid"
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
            <Button
              ref={homeButton}
              size="sm"
              variant="secondary"
              isDisabled={busy || !info}
              onPress={() => info && void search(info.homeDir).then(() => returnFocus(() => homeButton.current))}
            >
              Scan home folder
            </Button>
            <Button
              ref={chooseButton}
              size="sm"
              variant="primary"
              isDisabled={busy}
              onPress={() => void chooseAndSearch().then(() => returnFocus(() => chooseButton.current))}
            >
              <FolderOpenIcon className="size-4" aria-hidden="true" />
              Choose folder…
            </Button>
          </>
        }
      />

      {busy && <SearchProgress progress={progress} onStop={stop} />}

      {!busy && !result && (
        <Panel className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center">
          {searchError !== null && <SearchFailed failure={searchError} />}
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
              <Button ref={keepButton} size="sm" variant="ghost" isDisabled={result.groups.length === 0} onPress={() => keep("oldest")}>
                Keep oldest
              </Button>
              <Button size="sm" variant="ghost" isDisabled={result.groups.length === 0} onPress={() => keep("newest")}>
                Keep newest
              </Button>
              <DeleteButton useTicks={useTicks} deleting={deleting} onPress={openConfirm} />
            </div>
          </div>
          {result.groups.length > 0 && unreadWords(result, "; ") && (
            <p className="mb-2 flex items-center gap-1.5 px-1 text-xs text-muted">
              <InfoIcon className="size-3.5 shrink-0" aria-hidden="true" />
              {unreadWords(result, "; ")}
            </p>
          )}
          {result.groups.length === 0 ? (
            <NoDuplicates result={result} minSize={searchedMinSize} />
          ) : (
            <DupeGroupList groups={shownGroups} root={result.root} useTicks={useTicks} onToggle={toggle} />
          )}
        </Panel>
      )}

      <DeleteDupesDialog
        isOpen={confirmOpen}
        count={confirmed.count}
        bytes={confirmed.bytes}
        platform={info?.platform}
        onCancel={closeConfirm}
        onConfirm={() => void deleteSelected().then(() => returnFocus(afterDelete))}
      />
      <FailuresDialog
        report={failureReport}
        shownBy="search"
        onClose={() => {
          dismissFailures();
          returnFocus(afterDelete);
        }}
      />
    </div>
  );
}

/**
 * A search that failed, in place of its result: why in words, the folder it was asked for
 * (unless the system's text names it already, as the back end's own does), then that text.
 */
function SearchFailed({ failure }: { failure: SearchFailure }) {
  const named = failure.words.detail?.includes(failure.root) ?? false;
  return <FailureMessage words={failure.words} path={named ? null : failure.root} className="w-full max-w-md" />;
}

/** What the search could not read and so never compared (folders, files or both); null when it read everything. */
function unreadWords(result: DupeResult, joiner: string): string | null {
  const { unreadableDirs: dirs, unreadableFiles: files } = result;
  if (dirs > 0 && files > 0)
    return `${countOf(dirs, "folder")} and ${countOf(files, "file")} could not be read${joiner}those files, and the files in those folders, were not compared.`;
  if (dirs > 0) return `${countOf(dirs, "folder")} could not be read${joiner}files in them were not compared.`;
  if (files > 0) return `${countOf(files, "file")} could not be read${joiner}${files === 1 ? "it was" : "they were"} not compared.`;
  return null;
}

/**
 * An empty result: what was searched, so that "nothing" is known to be about that folder. A
 * search that could not read some folders or files says it is incomplete: they were never compared.
 */
function NoDuplicates({ result, minSize }: { result: DupeResult; minSize: number }) {
  const unread = unreadWords(result, ", so ");
  const scope = unread ? "that could be read in this folder" : "in this folder";
  return (
    <div className="scroll-thin flex min-h-0 flex-1 flex-col items-center overflow-auto p-6 text-center text-sm text-muted">
      <p>{unread ? "No duplicates among the files that could be read." : "No duplicates found."}</p>
      {unread && <p className="mt-1 font-medium text-foreground">{`The search is incomplete: ${unread}`}</p>}
      <p className="mt-1">
        {result.cancelled
          ? "The search was stopped before it found any."
          : `No two files of ${minSize} MB or more ${scope} have the same content:`}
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

/**
 * A running search. The button that started it is disabled while it runs: the keyboard's focus
 * goes from it to Stop, never to the page.
 */
function SearchProgress({ progress, onStop }: { progress: DupeProgress | null; onStop: () => void }) {
  const stopButton = useRef<HTMLButtonElement>(null);
  // Before the page is drawn: no key and no other change meets focus on the disabled button.
  useLayoutEffect(() => keepFocusFromFalling(stopButton.current), []);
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
        <Button ref={stopButton} size="sm" variant="tertiary" onPress={onStop}>
          Stop
        </Button>
      </div>
    </Panel>
  );
}
