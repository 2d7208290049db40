// Records exchanged with the back end. Keys and value words match the back end's JSON exactly;
// 64-bit counts arrive as JSON numbers and are read as plain numbers.
import type { DupeStage, Rating, ScanIssue } from "./words";

export type { DupeStage, Rating, ScanIssue };

export type Platform = "macos" | "windows" | "linux";
export type Material = "vibrancy" | "mica" | "none";
export type SortKey = "size" | "name" | "rating";
export type SortDir = "asc" | "desc";

export interface AppInfo {
  version: string;
  platform: Platform;
  homeDir: string;
  rulesVersion: number;
  material: Material;
  /** Where the history file (marks and saved scans) is. */
  historyFile: string;
}

export interface ByRating {
  safe: number;
  warning: number;
  critical: number;
}

export type RatingSource =
  | { kind: "default" }
  | { kind: "userMark" }
  | { kind: "inheritedMark" }
  | { kind: "rule"; rule: number }
  | { kind: "inheritedRule"; rule: number };

export interface NodeView {
  id: number;
  name: string;
  path: string;
  totalBytes: number;
  totalFiles: number;
  ownBytes: number;
  ownFiles: number;
  childCount: number;
  rating: Rating;
  ownRating: Rating;
  ratingSource: RatingSource;
  ratingReason: string;
  mark: Rating | null;
  issue: ScanIssue | null;
  byRating: ByRating;
  /** A folder below it is not counted (not readable, or not listed before a stop): its figures are a lower bound. */
  partial: boolean;
}

export interface ScanSummary {
  root: NodeView;
  totalBytes: number;
  totalFiles: number;
  totalDirs: number;
  unreadableDirs: number;
  byRating: ByRating;
  reclaimableBytes: number;
  largest: NodeView[];
  scanMs: number;
  cancelled: boolean;
}

/** What `start_scan` answers: the summary, and why the scan is not in History when saving it failed. */
export interface ScanAnswer extends ScanSummary {
  historyError: string | null;
}

export interface ChildrenPage {
  total: number;
  items: NodeView[];
}

export interface FileEntry {
  name: string;
  bytes: number;
  modified: number | null;
  isLink: boolean;
}

export interface ScanProgress {
  files: number;
  dirs: number;
  bytes: number;
  current: string;
}

export interface DeleteProgress {
  filesDeleted: number;
  bytesFreed: number;
  current: string;
}

export type FailureReason =
  | "inUse"
  | "readOnly"
  | "permissionDenied"
  | "notFound"
  | "changedSinceShown"
  | "guarded"
  | "notAllowed"
  | "notEmpty"
  | "cancelled"
  | "other";

/**
 * Why a delete kept an item on purpose: what the scan never listed or could not read, what is on
 * another volume, what changed since it was shown, and, after Stop, the chosen folders it did not
 * reach or did not finish.
 */
export type KeptReason =
  | "notListed"
  | "notReadable"
  | "otherVolume"
  | "changedSinceShown"
  | "notReached"
  | "partlyDeleted";

export interface DeleteFailure {
  path: string;
  reason: FailureReason;
  message: string;
  /** Why the item was kept on purpose; null for an item that could not be deleted. */
  kept: KeptReason | null;
}

export interface DeleteReport {
  bytesFreed: number;
  filesDeleted: number;
  foldersDeleted: number;
  failures: DeleteFailure[];
  cancelled: boolean;
}

export interface DeleteOutcome {
  report: DeleteReport;
  summary: ScanSummary;
}

export interface ScanRecord {
  id: number;
  root: string;
  startedAt: number;
  totalBytes: number;
  totalFiles: number;
  safeBytes: number;
  warningBytes: number;
  criticalBytes: number;
}

export type ChangeKind = "grown" | "shrunk" | "new" | "gone";

export interface ScanChange {
  relPath: string;
  before: number;
  after: number;
  delta: number;
  kind: ChangeKind;
  /** The size from which a saved scan keeps this folder: one missing from a scan was smaller, or gone. */
  smallestSaved: number;
}

export interface ScanComparison {
  older: ScanRecord;
  newer: ScanRecord;
  changes: ScanChange[];
}

export interface DupeFile {
  path: string;
  modified: number | null;
  rating: Rating;
}

export interface DupeGroup {
  id: number;
  bytes: number;
  hash: string;
  files: DupeFile[];
}

export interface DupeResult {
  root: string;
  groups: DupeGroup[];
  wastedBytes: number;
  filesScanned: number;
  cancelled: boolean;
  /** Names this list; a delete sends it, and is refused when the back end keeps another. */
  resultId: number;
  /** Folders under the root that could not be read: their files were not searched. */
  unreadableDirs: number;
  /** Files of a size another file has that could not be read: they were not compared. */
  unreadableFiles: number;
}


export interface DupeProgress {
  stage: DupeStage;
  done: number;
  total: number;
}

export interface DupSelection {
  group: number;
  index: number;
}

export interface DupeDeleteOutcome {
  report: DeleteReport;
  result: DupeResult;
  /** The loaded scan once the copies deleted from its folders are off it; null without one. */
  summary: ScanSummary | null;
}

export type UninstallMethod = "deleteBundle" | "vendorUninstaller";

export interface Leftover {
  path: string;
  bytes: number;
  isDir: boolean;
}

export interface InstalledApp {
  id: string;
  name: string;
  version: string | null;
  publisher: string | null;
  bundleId: string | null;
  location: string | null;
  bytes: number;
  method: UninstallMethod;
  leftovers: Leftover[];
  /** The list it was shown in: an uninstall names it, and the back end refuses one from an older list. */
  listId: number;
}
