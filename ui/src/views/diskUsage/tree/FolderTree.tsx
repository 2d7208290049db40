import { Button } from "@heroui/react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { NodeView } from "../../../bridge/types";
import { FailureMessage } from "../../../components/FailureMessage";
import { TrashIcon } from "../../../components/icons";
import { Panel } from "../../../components/Panel";
import { FOCUS_HOME, keepFocusInView, returnFocus } from "../../../lib/focus";
import { formatCount, formatSize } from "../../../lib/format";
import { PAGE_SIZE, useScanStore } from "../../../stores/scanStore";
import { DeleteSelectedDialog } from "../dialogs/DeleteSelectedDialog";
import { unreadRootText } from "../unreadRoot";
import { FilesDialog } from "../dialogs/FilesDialog";
import { buildTreeRows, selectedNodes, type TreeRow } from "./buildTreeRows";
import { FolderRow, INDENT_PX, ROW_GRID, treeRowId } from "./FolderRow";
import { SortControl } from "./SortControl";
import { SCROLL_TO_EVENT } from "./useRevealInTree";

export const ROW_HEIGHT = 36;
/**
 * Rows the tree always has room for, however little the window leaves it: below that the lines
 * and the summary above it scroll away instead (the view's header stays).
 */
export const MIN_VISIBLE_ROWS = 5;
const OVERSCAN = 12;
const TREE_KEYS = new Set([
  "ArrowDown",
  "ArrowUp",
  "ArrowRight",
  "ArrowLeft",
  "Home",
  "End",
  "PageDown",
  "PageUp",
  "Enter",
  " ",
]);

/** Left padding of the "more" and "loading" rows, lined up with the names of their level. */
const listPadding = (depth: number) => 12 + depth * INDENT_PX + 28;

/** `selection` holds the ticked folders that a delete would take, each once. */
function Toolbar({ selection, onDelete }: { selection: NodeView[]; onDelete: () => void }) {
  const anyTicked = useScanStore((s) => s.ticked.size > 0);
  const clearTicks = useScanStore((s) => s.clearTicks);
  const total = selection.reduce((sum, node) => sum + node.totalBytes, 0);
  return (
    <div className="flex items-center gap-3 border-b border-[var(--glass-border)] px-3 py-2">
      <SortControl />
      <div className="flex-1" />
      {anyTicked ? (
        <>
          <span className="text-xs text-muted">
            {selection.length} selected ·{" "}
            <span className="tabular font-medium text-foreground">{formatSize(total)}</span>
          </span>
          <Button size="sm" variant="ghost" onPress={clearTicks}>
            Clear
          </Button>
          <Button size="sm" variant="danger" onPress={onDelete}>
            <TrashIcon className="size-4" aria-hidden="true" />
            Delete selected
          </Button>
        </>
      ) : (
        <span className="text-xs text-muted">Tick Safe folders to delete them together · Enter shows files · Space ticks</span>
      )}
    </div>
  );
}

/**
 * A mark, an expansion or a reveal that failed, said above the rows the user acted on and kept
 * until dismissed. It comes into view when it appears, however the view was scrolled.
 */
function ActionFailureLine({ onDismissed }: { onDismissed: () => void }) {
  const failure = useScanStore((s) => s.actionFailure);
  const dismissFailure = useScanStore((s) => s.dismissFailure);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!failure || !ref.current) return;
    // The line, and still the row or the control the user acted on.
    ref.current.scrollIntoView?.({ block: "nearest" });
    const view = ref.current.closest("main");
    if (view) keepFocusInView(view);
  }, [failure]);
  if (!failure) return null;
  return (
    <div ref={ref} className="border-b border-[var(--glass-border)] p-2">
      <FailureMessage
        words={failure}
        path={failure.path}
        onDismiss={() => {
          // Focus goes to the rows before the button goes with the line.
          onDismissed();
          dismissFailure();
        }}
      />
    </div>
  );
}

function ColumnHeads() {
  return (
    <div className={`${ROW_GRID} px-3 py-1.5 text-[11px] font-medium uppercase tracking-wider text-muted`}>
      <span className="pl-7">Folder</span>
      <span className="w-20">Rating</span>
      <span />
      <span className="text-right">Size</span>
      <span className="text-right">Files</span>
      <span />
    </div>
  );
}

function ListRow({ row, onShowFiles }: { row: TreeRow; onShowFiles: (node: NodeView) => void }) {
  const showMore = useScanStore((s) => s.showMore);
  if (row.kind === "node") return <FolderRow row={row} onShowFiles={onShowFiles} />;
  const style = { paddingLeft: listPadding(row.depth) };
  if (row.kind === "more") {
    return (
      <div className="flex h-full items-center" style={style}>
        <button type="button" className="text-xs text-accent hover:underline" onClick={() => showMore(row.parentId)}>
          Show {formatCount(Math.min(row.hidden, PAGE_SIZE))} more…
        </button>
      </div>
    );
  }
  return (
    <div className="flex h-full items-center text-xs text-muted" style={style}>
      Loading…
    </div>
  );
}

/** The folder rows, the only rows the keys move between, with their positions in the full list. */
function folderRows(rows: TreeRow[]): { index: number; node: NodeView }[] {
  return rows.flatMap((row, index) => (row.kind === "node" ? [{ index, node: row.node }] : []));
}

/**
 * When the focused folder leaves the scan (a delete took it), the row that took its place (the
 * last row, when it was at the end) becomes the focused one: the keys go on from where the user
 * was, not from the first row.
 */
function useFocusStaysOnARow(rows: TreeRow[], children: ReadonlyMap<number, NodeView[]>, focused: number | null) {
  const place = useRef<number | null>(null);
  useEffect(() => {
    const folders = folderRows(rows);
    if (focused === null) return;
    const at = folders.findIndex((row) => row.node.id === focused);
    if (at >= 0) {
      place.current = at;
      return;
    }
    const gone = ![...children.values()].some((list) => list.some((node) => node.id === focused));
    if (!gone || place.current === null || folders.length === 0) return;
    useScanStore.getState().focus(folders[Math.min(place.current, folders.length - 1)].node.id);
  }, [rows, children, focused]);
}

export function FolderTree() {
  const summary = useScanStore((s) => s.summary);
  const children = useScanStore((s) => s.children);
  const expanded = useScanStore((s) => s.expanded);
  const shown = useScanStore((s) => s.shown);
  const ticked = useScanStore((s) => s.ticked);
  const focused = useScanStore((s) => s.focused);

  const rows = useMemo(
    () => buildTreeRows({ summary, children, expanded, shown }),
    [summary, children, expanded, shown],
  );
  const selection = useMemo(() => selectedNodes(ticked, children), [ticked, children]);

  const [filesNode, setFilesNode] = useState<NodeView | null>(null);
  // The folder whose files are shown is the row the user is on, whichever way they opened them:
  // closing the files brings the keys back to it.
  const showFiles = (node: NodeView) => {
    useScanStore.getState().focus(node.id);
    setFilesNode(node);
  };
  const [deleteOpen, setDeleteOpen] = useState(false);
  const scrollRef = useRef<HTMLDivElement>(null);

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN,
  });

  // A reveal may have just expanded folders that this render has not drawn yet: remember where
  // to scroll and do it once the row list of the current state is in place.
  const pendingReveal = useRef<number | null>(null);
  const [revealCount, setRevealCount] = useState(0);
  useEffect(() => {
    const onScrollTo = (event: Event) => {
      const id = (event as CustomEvent<number>).detail;
      const current = buildTreeRows(useScanStore.getState());
      const index = current.findIndex((row) => row.kind === "node" && row.node.id === id);
      pendingReveal.current = index;
      setRevealCount((n) => n + 1);
    };
    document.addEventListener(SCROLL_TO_EVENT, onScrollTo);
    return () => document.removeEventListener(SCROLL_TO_EVENT, onScrollTo);
  }, []);
  useLayoutEffect(() => {
    const index = pendingReveal.current;
    if (index === null) return;
    pendingReveal.current = null;
    if (index >= 0 && index < rows.length) virtualizer.scrollToIndex(index, { align: "center" });
    scrollRef.current?.focus();
  }, [revealCount, rows.length, virtualizer]);

  useFocusStaysOnARow(rows, children, focused);

  // Focus coming back to the tree (a line dismissed, a dialog closed) finds its focused row in
  // view, however the rows moved meanwhile: a kept folder re-sorted by its new size, a tree
  // scrolled while a line took its room.
  const showFocusedRow = () => {
    const at = rows.findIndex((row) => row.kind === "node" && row.node.id === useScanStore.getState().focused);
    if (at >= 0) virtualizer.scrollToIndex(at);
  };

  const pageRows = () => Math.max(1, Math.floor((scrollRef.current?.clientHeight ?? 0) / ROW_HEIGHT));

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // Keys typed into a checkbox or menu button inside a row are theirs, not the tree's.
    if (!TREE_KEYS.has(event.key) || event.target !== event.currentTarget) return;
    event.preventDefault();
    const { focus, toggleExpand, toggleTick } = useScanStore.getState();
    const folders = folderRows(rows);
    const at = focused === null ? -1 : folders.findIndex((row) => row.node.id === focused);
    const current = at >= 0 ? folders[at].node : null;
    const moveTo = (n: number) => {
      if (folders.length === 0) return;
      const target = folders[Math.min(Math.max(n, 0), folders.length - 1)];
      focus(target.node.id);
      virtualizer.scrollToIndex(target.index);
    };

    switch (event.key) {
      case "ArrowDown":
        moveTo(at + 1);
        break;
      case "ArrowUp":
        moveTo(at - 1);
        break;
      case "ArrowRight":
        if (current && current.childCount > 0 && !expanded.has(current.id)) void toggleExpand(current.id);
        else moveTo(at + 1);
        break;
      case "ArrowLeft":
        if (current && expanded.has(current.id)) void toggleExpand(current.id);
        break;
      case "Home":
        moveTo(0);
        break;
      case "End":
        moveTo(folders.length - 1);
        break;
      // A page is the rows the area shows; with nothing focused the first row comes first, as
      // for the arrows.
      case "PageDown":
        moveTo(at < 0 ? 0 : at + pageRows());
        break;
      case "PageUp":
        moveTo(at < 0 ? 0 : at - pageRows());
        break;
      case "Enter":
        if (current) showFiles(current);
        break;
      case " ":
        if (current) toggleTick(current);
        break;
    }
  };

  // The keys move a focus of the tree's own, not the DOM focus, so screen readers learn of the
  // focused row through the row area; only a row that is drawn can be named.
  const items = virtualizer.getVirtualItems();
  const focusedDrawn = items.some((item) => {
    const row = rows[item.index];
    return row?.kind === "node" && row.node.id === focused;
  });

  return (
    // The panel takes no overflow of its own, so that it never shrinks below the rows it must
    // show; the row area, rounded like the panel's foot, clips the rows instead. Its size is
    // contained: the panel's least height counts its minimum of rows, never all of them.
    <Panel className="flex flex-1 flex-col">
      <ActionFailureLine onDismissed={() => scrollRef.current?.focus()} />
      <Toolbar selection={selection} onDelete={() => setDeleteOpen(true)} />
      <ColumnHeads />
      <div
        ref={scrollRef}
        {...FOCUS_HOME}
        role="tree"
        aria-label="Folders"
        tabIndex={0}
        aria-activedescendant={focusedDrawn && focused !== null ? treeRowId(focused) : undefined}
        className="group/tree scroll-thin flex-1 overflow-auto rounded-b-2xl outline-none [contain:size] focus-visible:ring-2 focus-visible:ring-accent focus-visible:ring-inset"
        style={{ minHeight: MIN_VISIBLE_ROWS * ROW_HEIGHT }}
        onKeyDown={onKeyDown}
        onFocus={(event) => {
          if (event.target === event.currentTarget) showFocusedRow();
        }}
      >
        <div className="relative" style={{ height: virtualizer.getTotalSize() }}>
          {items.map((item) => (
            <div
              key={item.index}
              className="absolute left-0 right-0 top-0"
              style={{ height: ROW_HEIGHT, transform: `translateY(${item.start}px)` }}
            >
              <ListRow row={rows[item.index]} onShowFiles={showFiles} />
            </div>
          ))}
        </div>
        {rows.length === 0 && (
          <p className="py-6 text-center text-sm text-muted">
            {(summary && unreadRootText(summary.root)) ?? "This folder has no sub-folders."}
          </p>
        )}
      </div>
      {/* The row or the toolbar button a dialog was opened from may be gone when it closes. */}
      <FilesDialog
        node={filesNode}
        onClose={() => {
          setFilesNode(null);
          returnFocus(() => scrollRef.current);
        }}
      />
      <DeleteSelectedDialog
        open={deleteOpen}
        nodes={selection}
        onClose={() => {
          setDeleteOpen(false);
          returnFocus(() => scrollRef.current);
        }}
      />
    </Panel>
  );
}
