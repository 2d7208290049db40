import type { ScanRecord } from "../../bridge/types";
import { formatDate } from "../../lib/format";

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

const BINARY_UNITS = ["B", "KiB", "MiB", "GiB", "TiB"] as const;

/**
 * The size below which a saved scan leaves a folder out, as the comparison sends it with the
 * change, in the unit it is set in ("1 MiB", "10 MiB"). A folder missing from the newer of two
 * scans is under this now, or gone: the scan cannot tell which.
 */
export function keptFromText(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < BINARY_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${Number(value.toFixed(1))} ${BINARY_UNITS[unit]}`;
}

/** Which of `labels` occur more than once. */
function repeated(labels: string[]): Set<string> {
  const seen = new Set<string>();
  const twice = new Set<string>();
  for (const label of labels) (seen.has(label) ? twice : seen).add(label);
  return twice;
}

/**
 * What each of some scans is called where they are listed together: the date and time to the
 * minute; to the second where another scan has the same minute; and, where even the second is
 * shared (a small folder scanned twice in one second), numbered from the oldest: "(1)", "(2)".
 */
export function scanLabels(scans: Pick<ScanRecord, "id" | "startedAt">[]): Map<number, string> {
  const minutes = scans.map((s) => formatDate(s.startedAt));
  const sameMinute = repeated(minutes);
  const labels = scans.map((s, i) => (sameMinute.has(minutes[i]) ? formatDate(s.startedAt, true) : minutes[i]));
  const sameSecond = repeated(labels);
  const older = (a: Pick<ScanRecord, "id" | "startedAt">, b: Pick<ScanRecord, "id" | "startedAt">) =>
    a.startedAt < b.startedAt || (a.startedAt === b.startedAt && a.id < b.id);
  return new Map(
    scans.map((scan, i) => {
      if (!sameSecond.has(labels[i])) return [scan.id, labels[i]];
      const place = 1 + scans.filter((other, j) => labels[j] === labels[i] && older(other, scan)).length;
      return [scan.id, `${labels[i]} (${place})`];
    }),
  );
}
