import { Button, Checkbox, Dropdown, Label } from "@heroui/react";
import type { Key, SyntheticEvent } from "react";
import type { NodeView, Rating, ScanIssue } from "../../../bridge/types";
import {
  CheckCircleIcon,
  ChevronDownIcon,
  ChevronRightIcon,
  DiskIcon,
  EllipsisIcon,
  FolderIcon,
  LockIcon,
} from "../../../components/icons";
import { RatingChip } from "../../../components/RatingChip";
import { RATING_DOT_CLASSES } from "../../../components/ratings";
import { formatCount, formatSize } from "../../../lib/format";
import { atLeast, notCountedWord } from "../../../lib/notCounted";
import { useScanStore } from "../../../stores/scanStore";
import type { NodeRow } from "./buildTreeRows";
import { ShareBar } from "./ShareBar";

/** Grid of the column heads and of every folder row; narrow windows keep the names some room. */
export const ROW_GRID =
  "grid grid-cols-[1fr_auto_5rem_6rem_5rem_2.5rem] items-center gap-3 lg:grid-cols-[1fr_auto_9rem_6rem_5rem_2.5rem]";
export const INDENT_PX = 18;

/**
 * The focused row is tinted; while the tree has the keyboard it is also outlined in the accent
 * colour, which stands out from the rows beside it by 3:1 in both themes (the tint alone does
 * not).
 */
const FOCUSED_ROW = "bg-accent-soft group-focus/tree:ring-2 group-focus/tree:ring-inset group-focus/tree:ring-accent";

/** The element id of a folder's row, named by the tree as its active row for screen readers. */
export const treeRowId = (id: number) => `folder-row-${id}`;

/** Controls inside a row act on their own; the row's click and double click must not see them. */
const keepFromRow = {
  onClick: (e: SyntheticEvent) => e.stopPropagation(),
  onDoubleClick: (e: SyntheticEvent) => e.stopPropagation(),
};

/** The desktop's file manager as users know it; Linux desktops have no single brand name. */
export function fileManagerName(userAgent: string = navigator.userAgent): string {
  if (userAgent.includes("Windows")) return "Explorer";
  if (userAgent.includes("Mac")) return "Finder";
  return "File Manager";
}

/**
 * Why a folder's listing failed, as a mark beside its name and its tooltip. A folder whose inside
 * was not counted also says its word in place of its rating, at every width (NotCountedCells).
 */
const ISSUE_MARKS: Record<ScanIssue, { label: string; tip: string }> = {
  permissionDenied: { label: "Not readable", tip: "This folder could not be read (no permission): what is inside it is not counted." },
  notFound: { label: "Not readable", tip: "This folder was gone before it could be read: nothing inside it is counted." },
  other: { label: "Not readable", tip: "This folder could not be read: what is inside it is not counted." },
  otherVolume: { label: "Other volume", tip: "Another volume is mounted here; the scan did not enter it." },
  notListed: {
    label: "Not listed",
    tip: "The scan was stopped before it listed this folder: what is inside it is not counted, and a delete keeps it.",
  },
};

/** Marks beside a name say their word only when the row is wide enough; narrower, the icon alone. */
const MARK_WORD = "hidden @min-[26rem]:inline";

function IssueMark({ issue }: { issue: ScanIssue }) {
  const { label, tip } = ISSUE_MARKS[issue];
  const otherVolume = issue === "otherVolume";
  const Icon = otherVolume ? DiskIcon : LockIcon;
  const colour = otherVolume ? "text-muted" : "text-warning-soft-foreground";
  return (
    <span role="img" aria-label={label} title={tip} className={`flex shrink-0 items-center gap-1 text-[10px] font-medium ${colour}`}>
      <Icon className="size-3.5" aria-hidden="true" />
      {otherVolume && <span className={MARK_WORD}>{label.toLowerCase()}</span>}
    </span>
  );
}

/**
 * A figure as counted; above it, "at least" when a folder inside was not counted. Both lines fit
 * the row's height, so the words show at every width.
 */
function Figure({ partial, text, className }: { partial: boolean; text: string; className: string }) {
  return (
    <div className={`flex flex-col items-end justify-center whitespace-nowrap leading-tight ${className}`}>
      {partial && <span className="text-[10px] font-normal text-muted">{atLeast(true)}</span>}
      <span className="tabular">{text}</span>
    </div>
  );
}

/**
 * The rating, size and file cells of a folder whose inside the scan did not count: its word in
 * place of a rating, "not counted" in place of a size and no file count, rather than a Warning
 * rating over "0 B" and "0", which would pass for an empty folder.
 */
function NotCountedCells({ word, tip }: { word: string; tip: string }) {
  return (
    <>
      <div className="w-20 whitespace-nowrap text-xs font-medium text-warning-soft-foreground" title={tip}>
        {word}
      </div>
      <div aria-hidden="true" />
      <div className="text-right text-xs text-muted">not counted</div>
      <div className="text-right text-xs text-muted" aria-label="no file count">
        <span aria-hidden="true">–</span>
      </div>
    </>
  );
}

function RowMenu({ node, onShowFiles }: { node: NodeView; onShowFiles: (node: NodeView) => void }) {
  const { mark, showInFileManager, focus } = useScanStore.getState();
  const onAction = (key: Key) => {
    const id = String(key);
    // The folder acted on from its menu is the row the user is on: when the act's line is
    // dismissed, or its dialog closes, the keys go on from it.
    focus(node.id);
    if (id === "files") onShowFiles(node);
    else if (id === "reveal") void showInFileManager(node);
    else if (id === "clear") void mark(node.id, null);
    else if (id.startsWith("mark-")) void mark(node.id, id.slice("mark-".length) as Rating);
  };
  return (
    <Dropdown>
      <Button
        size="sm"
        variant="ghost"
        isIconOnly
        aria-label={`Actions for ${node.name}`}
        // Whole when the keyboard reaches it too: at 60 % its focus ring would not stand out.
        className="opacity-60 group-hover:opacity-100 focus-visible:opacity-100"
      >
        <EllipsisIcon className="size-4" aria-hidden="true" />
      </Button>
      <Dropdown.Popover placement="bottom end">
        <Dropdown.Menu onAction={onAction}>
          <Dropdown.Item id="files" textValue="Show files">
            <Label>Show files in this folder…</Label>
          </Dropdown.Item>
          <Dropdown.Item id="reveal" textValue="Reveal">
            <Label>Show in {fileManagerName()}</Label>
          </Dropdown.Item>
          <Dropdown.Item id="mark-safe" textValue="Mark as Safe">
            <Label>Mark as Safe</Label>
          </Dropdown.Item>
          <Dropdown.Item id="mark-warning" textValue="Mark as Warning">
            <Label>Mark as Warning</Label>
          </Dropdown.Item>
          <Dropdown.Item id="mark-critical" textValue="Mark as Critical">
            <Label>Mark as Critical</Label>
          </Dropdown.Item>
          {node.mark !== null && (
            <Dropdown.Item id="clear" textValue="Clear my mark">
              <Label>Clear my mark</Label>
            </Dropdown.Item>
          )}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
}

export function FolderRow({ row, onShowFiles }: { row: NodeRow; onShowFiles: (node: NodeView) => void }) {
  const { node, depth, parentTotal } = row;
  const isExpanded = useScanStore((s) => s.expanded.has(node.id));
  const isTicked = useScanStore((s) => s.ticked.has(node.id));
  const isFocused = useScanStore((s) => s.focused === node.id);
  const { toggleExpand, toggleTick, focus } = useScanStore.getState();
  const hasChildren = node.childCount > 0;
  const safeInside = node.rating !== "safe" ? node.byRating.safe : 0;
  const share = parentTotal > 0 ? node.totalBytes / parentTotal : 0;
  const notCounted = notCountedWord(node);

  return (
    <div
      id={treeRowId(node.id)}
      role="treeitem"
      aria-level={depth + 1}
      aria-expanded={hasChildren ? isExpanded : undefined}
      aria-selected={isFocused}
      className={`group relative ${ROW_GRID} h-full px-3 text-sm ${isFocused ? FOCUSED_ROW : "hover:bg-default/40"}`}
      onClick={() => focus(node.id)}
      onDoubleClick={() => {
        if (hasChildren) void toggleExpand(node.id);
      }}
    >
      {notCounted === null && (
        <span
          aria-hidden="true"
          className={`absolute inset-y-1.5 left-0 w-[3px] rounded-full opacity-70 ${RATING_DOT_CLASSES[node.rating]}`}
        />
      )}
      <div className="@container flex min-w-0 items-center gap-1.5 self-stretch overflow-hidden" style={{ paddingLeft: depth * INDENT_PX }}>
        <button
          type="button"
          tabIndex={-1}
          aria-label={isExpanded ? "Collapse" : "Expand"}
          className={`flex size-5 shrink-0 items-center justify-center rounded text-muted hover:text-foreground ${hasChildren ? "" : "invisible"}`}
          {...keepFromRow}
          onClick={(e) => {
            e.stopPropagation();
            void toggleExpand(node.id);
          }}
        >
          {isExpanded ? <ChevronDownIcon className="size-4" /> : <ChevronRightIcon className="size-4" />}
        </button>
        <span className="flex size-5 shrink-0 items-center justify-center" {...keepFromRow}>
          {/* What was not counted is never deleted: it offers no tick. */}
          {node.rating === "safe" && notCounted === null && (
            <Checkbox aria-label={`Select ${node.name}`} isSelected={isTicked} onChange={() => toggleTick(node)}>
              <Checkbox.Content>
                <Checkbox.Control>
                  <Checkbox.Indicator />
                </Checkbox.Control>
              </Checkbox.Content>
            </Checkbox>
          )}
        </span>
        <FolderIcon className="size-4 shrink-0 text-muted" aria-hidden="true" />
        {/* The name gives way to the marks beside it: whether the folder could be read and
            what inside it is Safe to remove are shown at every width. */}
        <span className="selectable min-w-0 truncate" title={node.path}>
          {node.name}
        </span>
        {node.issue !== null && <IssueMark issue={node.issue} />}
        {node.mark !== null && <span className="shrink-0 rounded bg-default/60 px-1 text-[10px] text-muted">marked</span>}
        {safeInside > 0 && (
          <button
            type="button"
            tabIndex={-1}
            aria-label={`${formatSize(safeInside)} safe inside`}
            title={`${formatSize(safeInside)} inside is Safe to remove. Click to open.`}
            className="flex shrink-0 items-center gap-1 whitespace-nowrap rounded-full bg-success-soft px-1 py-px text-[10px] font-medium text-success-soft-foreground @min-[26rem]:px-1.5"
            {...keepFromRow}
            onClick={(e) => {
              e.stopPropagation();
              if (hasChildren && !isExpanded) void toggleExpand(node.id);
            }}
          >
            <CheckCircleIcon className="size-3.5" aria-hidden="true" />
            <span className={MARK_WORD}>{formatSize(safeInside)} safe inside</span>
          </button>
        )}
      </div>
      {notCounted !== null && node.issue !== null ? (
        <NotCountedCells word={notCounted} tip={ISSUE_MARKS[node.issue].tip} />
      ) : (
        <>
          <div className="w-20" title={node.ratingReason}>
            <RatingChip rating={node.rating} />
          </div>
          <ShareBar node={node} share={share} />
          <Figure partial={node.partial} text={formatSize(node.totalBytes)} className="font-medium" />
          <Figure partial={node.partial} text={formatCount(node.totalFiles)} className="text-xs text-muted" />
        </>
      )}
      <div className="flex justify-end" {...keepFromRow}>
        <RowMenu node={node} onShowFiles={onShowFiles} />
      </div>
    </div>
  );
}
