import type { ScanRecord } from "../../bridge/types";

export interface ScanGroup {
  root: string;
  scans: ScanRecord[];
}

/** One group per root, in order of first appearance; the list is newest first, so is each group. */
export function groupByRoot(scans: ScanRecord[]): ScanGroup[] {
  const groups = new Map<string, ScanGroup>();
  for (const scan of scans) {
    let group = groups.get(scan.root);
    if (!group) {
      group = { root: scan.root, scans: [] };
      groups.set(scan.root, group);
    }
    group.scans.push(scan);
  }
  return [...groups.values()];
}

/**
 * The picks after pressing a scan: a picked scan is unpicked; otherwise it joins the picks of
 * its own folder (picks of other folders, or no longer listed, go) and only the last two stay.
 */
export function nextPicks(picks: number[], scan: ScanRecord, scans: ScanRecord[]): number[] {
  if (picks.includes(scan.id)) return picks.filter((id) => id !== scan.id);
  const sameRoot = picks.filter((id) => scans.find((s) => s.id === id)?.root === scan.root);
  return [...sameRoot, scan.id].slice(-2);
}

/**
 * The scan whose row takes the place of `scan`'s once it is deleted: the next row as listed
 * (grouped by folder), or the one before it at the end; null when it is the only one.
 */
export function neighbourOf(scans: ScanRecord[], scan: ScanRecord): number | null {
  const rows = groupByRoot(scans).flatMap((group) => group.scans);
  const at = rows.findIndex((s) => s.id === scan.id);
  return (rows[at + 1] ?? rows[at - 1])?.id ?? null;
}

/**
 * The size below which a saved scan leaves a folder out: 1 MiB for the scanned folder and the
 * four levels below it, 10 MiB deeper down. A folder missing from the newer of two scans is
 * under this now, or gone: the scan cannot tell which.
 */
export function keptFromBytes(relPath: string): number {
  const depth = relPath === "" ? 0 : relPath.split("/").length;
  return depth <= 4 ? 1_048_576 : 10_485_760;
}
