import type {
  ByRating,
  DeleteReport,
  NodeView,
  Rating,
  RatingSource,
  ScanIssue,
  ScanSummary,
  SortDir,
  SortKey,
} from "../bridge/types";
import { BACKEND_MESSAGES } from "../bridge/backendMessages";
import { RATINGS } from "../bridge/words";
import { needsNameTyped, notCountedWord } from "../lib/notCounted";
import { SAMPLE_HOME, SAMPLE_SCAN_MS, SAMPLE_TREE, type OnDelete, type SampleFolder } from "./sample";

// The ratings' order is their order of severity.
const rank = (rating: Rating) => RATINGS.indexOf(rating);
const higher = (a: Rating, b: Rating): Rating => (rank(a) >= rank(b) ? a : b);
const UNKNOWN_REASON = "Not on the known list, so think before removing.";
// The system's own words for what the sample's folders meet on disk.
const NOT_FOUND = BACKEND_MESSAGES.noSuchFile;
const PERMISSION_DENIED = BACKEND_MESSAGES.permissionDenied;
const FOLDER_KEPT = "Some items inside were left in place, so the folder was kept.";

interface Folder {
  name: string;
  parent: number | null;
  children: number[];
  ownBytes: number;
  ownFiles: number;
  ownRating: Rating;
  source: RatingSource;
  reason: string;
  mark: Rating | null;
  issue: ScanIssue | null;
  onDelete: OnDelete | null;
  removed: boolean;
  totalBytes: number;
  totalFiles: number;
  rating: Rating;
  byRating: ByRating;
  partial: boolean;
}

/** A rejection with the back end's own wording. */
export class MockRejection {
  constructor(readonly message: string) {}
}

/** The sample scan held by the mock: folders indexed by node id, parents before children. */
export class SampleScan {
  private folders: Folder[] = [];

  constructor(tree: SampleFolder = SAMPLE_TREE) {
    this.add(tree, null);
    this.aggregate();
  }

  private add(sample: SampleFolder, parent: number | null): void {
    const id = this.folders.length;
    const above = parent === null ? null : this.folders[parent];
    let ownRating: Rating = "warning";
    let source: RatingSource = { kind: "default" };
    let reason = UNKNOWN_REASON;
    if (sample.rated) {
      [ownRating, reason] = sample.rated;
      source = { kind: "rule", rule: 0 };
    } else if (above && above.source.kind !== "default" && above.ownRating !== "warning") {
      ownRating = above.ownRating;
      source = { kind: "inheritedRule", rule: 0 };
      reason = `Inside a known folder: ${above.reason}`;
    }
    this.folders.push({
      name: sample.name,
      parent,
      children: [],
      ownBytes: sample.bytes,
      ownFiles: sample.files,
      ownRating,
      source,
      reason,
      mark: null,
      issue: sample.issue ?? null,
      onDelete: sample.onDelete ?? null,
      removed: false,
      totalBytes: 0,
      totalFiles: 0,
      rating: ownRating,
      byRating: { safe: 0, warning: 0, critical: 0 },
      partial: false,
    });
    above?.children.push(id);
    for (const child of sample.children ?? []) this.add(child, id);
  }

  private aggregate(): void {
    for (const f of this.folders) {
      const own = f.mark ?? f.ownRating;
      f.totalBytes = f.ownBytes;
      f.totalFiles = f.ownFiles;
      f.rating = own;
      f.byRating = { safe: 0, warning: 0, critical: 0 };
      f.byRating[own] = f.ownBytes;
      f.partial = false;
    }
    for (let id = this.folders.length - 1; id > 0; id--) {
      const f = this.folders[id];
      if (f.removed || f.parent === null) continue;
      const p = this.folders[f.parent];
      p.totalBytes += f.totalBytes;
      p.totalFiles += f.totalFiles;
      p.byRating.safe += f.byRating.safe;
      p.byRating.warning += f.byRating.warning;
      p.byRating.critical += f.byRating.critical;
      p.rating = higher(p.rating, f.rating);
      p.partial ||= f.partial || notCountedWord(f) !== null;
    }
  }

  /** The live folder with that id, or the back end's rejection for a folder not in the scan. */
  private live(id: number): Folder {
    const f = this.folders[id];
    if (!f || f.removed) throw new MockRejection(BACKEND_MESSAGES.notInScan);
    return f;
  }

  private pathOf(id: number): string {
    const names: string[] = [];
    for (let at: number | null = id; at !== null && at > 0; at = this.folders[at].parent) {
      names.unshift(this.folders[at].name);
    }
    return [SAMPLE_HOME, ...names].join("/");
  }

  private liveChildren(f: Folder): number[] {
    return f.children.filter((c) => !this.folders[c].removed);
  }

  view(id: number): NodeView {
    const f = this.live(id);
    const ownRating = f.mark ?? f.ownRating;
    const contains = f.rating !== ownRating ? `Contains ${f.rating} items. ` : "";
    return {
      id,
      name: id === 0 ? SAMPLE_HOME : f.name,
      path: this.pathOf(id),
      totalBytes: f.totalBytes,
      totalFiles: f.totalFiles,
      ownBytes: f.ownBytes,
      ownFiles: f.ownFiles,
      childCount: this.liveChildren(f).length,
      rating: f.rating,
      ownRating,
      ratingSource: f.mark ? { kind: "userMark" } : f.source,
      ratingReason: contains + (f.mark ? "You marked this folder." : f.reason),
      mark: f.mark,
      issue: f.issue,
      byRating: { ...f.byRating },
      partial: f.partial,
    };
  }

  summary(): ScanSummary {
    const liveIds = this.folders.flatMap((f, id) => (f.removed ? [] : [id]));
    const root = this.folders[0];
    const largest = liveIds
      .filter((id) => id !== 0 && this.liveChildren(this.folders[id]).length === 0)
      .sort((a, b) => this.folders[b].totalBytes - this.folders[a].totalBytes)
      .slice(0, 10)
      .map((id) => this.view(id));
    return {
      root: this.view(0),
      totalBytes: root.totalBytes,
      totalFiles: root.totalFiles,
      totalDirs: liveIds.length,
      unreadableDirs: this.unreadableCount(),
      byRating: { ...root.byRating },
      reclaimableBytes: this.reclaimable(0),
      largest,
      scanMs: SAMPLE_SCAN_MS,
      cancelled: false,
    };
  }

  /** Live folders the scan could not list: all of them, or those inside the folder at `under`. */
  unreadableCount(under?: string): number {
    const inside = (at: number) => under === undefined || this.pathOf(at).startsWith(`${under}/`);
    return this.folders.filter((f, at) => !f.removed && f.issue !== null && inside(at)).length;
  }

  /** The live folder at a full path, or undefined when the sample has none there. */
  folderAt(path: string): { issue: ScanIssue | null } | undefined {
    const id = this.folders.findIndex((f, at) => !f.removed && this.pathOf(at) === path);
    return id < 0 ? undefined : this.folders[id];
  }

  private reclaimable(id: number): number {
    const f = this.folders[id];
    if (f.rating === "safe") return f.totalBytes;
    return this.liveChildren(f).reduce((sum, c) => sum + this.reclaimable(c), 0);
  }

  children(id: number, sort: SortKey, dir: SortDir): { total: number; items: NodeView[] } {
    const items = this.liveChildren(this.live(id)).map((c) => this.view(c));
    const sign = dir === "desc" ? -1 : 1;
    const key = (a: NodeView, b: NodeView) => {
      if (sort === "name") return a.name.localeCompare(b.name);
      if (sort === "rating") return rank(a.rating) - rank(b.rating);
      return a.totalBytes - b.totalBytes;
    };
    items.sort((a, b) => sign * key(a, b) || b.totalBytes - a.totalBytes);
    return { total: items.length, items };
  }

  ancestors(id: number): number[] {
    this.live(id);
    const ids: number[] = [];
    for (let at: number | null = id; at !== null; at = this.folders[at].parent) ids.unshift(at);
    return ids;
  }

  setMark(id: number, rating: Rating | null): ScanSummary {
    this.live(id).mark = rating;
    this.aggregate();
    return this.summary();
  }

  files(id: number) {
    const f = this.live(id);
    if (f.issue) throw new MockRejection(PERMISSION_DENIED);
    const count = Math.min(12, Math.max(1, f.ownFiles));
    const each = f.ownFiles > 0 ? Math.round(f.ownBytes / f.ownFiles) : 0;
    const now = Math.floor(Date.now() / 1000);
    return Array.from({ length: count }, (_, i) => ({
      name: `${f.name || "home"}-file-${i + 1}.dat`,
      bytes: each || 4096 * (i + 1),
      modified: now - i * 3 * 86_400,
      isLink: false,
    }));
  }

  deleteSafe(ids: number[]): DeleteReport {
    const report: DeleteReport = { bytesFreed: 0, filesDeleted: 0, foldersDeleted: 0, failures: [], cancelled: false };
    for (const id of ids) {
      const f = this.folders[id];
      if (!f || f.removed) continue;
      const path = this.pathOf(id);
      if (f.rating !== "safe") {
        report.failures.push({ path, reason: "notAllowed", message: "Only Safe folders.", kept: null });
        continue;
      }
      if (f.onDelete === "gone") {
        // Removed since the scan: it leaves the tree, and the report says so.
        report.failures.push({ path, reason: "notFound", message: NOT_FOUND, kept: null });
        this.remove(id);
        continue;
      }
      if (f.onDelete === "locked") {
        report.failures.push(
          { path: `${path}/.cache/dev-server.lock`, reason: "permissionDenied", message: PERMISSION_DENIED, kept: null },
          { path: `${path}/.cache`, reason: "notEmpty", message: FOLDER_KEPT, kept: null },
          { path, reason: "notEmpty", message: FOLDER_KEPT, kept: null },
        );
        continue;
      }
      report.bytesFreed += f.totalBytes;
      report.filesDeleted += f.totalFiles;
      this.remove(id);
    }
    this.aggregate();
    return report;
  }

  private remove(id: number): void {
    const f = this.folders[id];
    if (f.parent !== null) {
      const siblings = this.folders[f.parent].children;
      siblings.splice(siblings.indexOf(id), 1);
    }
    const flag = (at: number) => {
      this.folders[at].removed = true;
      this.folders[at].children.forEach(flag);
    };
    flag(id);
  }

  deleteFile(id: number, name: string, confirm: string | null): DeleteReport {
    const f = this.live(id);
    if (needsNameTyped(f) && confirm !== name) {
      throw new MockRejection(BACKEND_MESSAGES.typeNameExactly);
    }
    const size = f.ownFiles > 0 ? Math.round(f.ownBytes / f.ownFiles) : 0;
    f.ownBytes = Math.max(0, f.ownBytes - size);
    f.ownFiles = Math.max(0, f.ownFiles - 1);
    this.aggregate();
    return { bytesFreed: size, filesDeleted: 1, foldersDeleted: 0, failures: [], cancelled: false };
  }
}
