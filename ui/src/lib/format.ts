import type { Platform } from "../bridge/types";
import { pathNames } from "./pathNames";

const UNITS = ["B", "KB", "MB", "GB", "TB", "PB"] as const;

// Windows reports sizes in base 1024; everywhere else the system's own tools use base 1000.
// Set once from app_info; a plain value, so components pick it up when they next render.
let sizePlatform: Platform | string = "macos";

export function setSizePlatform(platform: Platform | string): void {
  sizePlatform = platform;
}

/** Rounds half away from zero for the positive values these formatters see. */
function roundTo(value: number, decimals: number): number {
  const factor = 10 ** decimals;
  return Math.round(value * factor) / factor;
}

export function formatSize(bytes: number, decimals = 1): string {
  const base = sizePlatform === "windows" ? 1024 : 1000;
  let value = bytes;
  let unit = 0;
  while (value >= base && unit < UNITS.length - 1) {
    value /= base;
    unit += 1;
  }
  // The unit is chosen before rounding: 99.96 KB keeps its decimal and reads "100.0 KB".
  const places = unit === 0 || value >= 100 ? 0 : decimals;
  return `${roundTo(value, places).toFixed(places)} ${UNITS[unit]}`;
}

// Made on first use and kept: building a formatter costs far more than using one, and lists
// format a figure or date on every row they draw.
let countFormat: Intl.NumberFormat | null = null;
let dateFormat: Intl.DateTimeFormat | null = null;
let secondsFormat: Intl.DateTimeFormat | null = null;

export function formatCount(count: number): string {
  countFormat ??= new Intl.NumberFormat();
  return countFormat.format(count);
}

/** A date and time to the minute, or to the second `withSeconds` (to tell apart times in one minute). */
export function formatDate(seconds?: number | null, withSeconds = false): string {
  if (!seconds) return "—";
  if (withSeconds) {
    secondsFormat ??= new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "medium" });
    return secondsFormat.format(new Date(seconds * 1000));
  }
  dateFormat ??= new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });
  return dateFormat.format(new Date(seconds * 1000));
}

export function formatDuration(ms: number): string {
  if (ms < 1000) return `${ms} ms`;
  const seconds = ms / 1000;
  if (seconds < 60) return `${roundTo(seconds, 1).toFixed(1)} s`;
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)} min ${whole % 60} s`;
}

/** The last name of a path; a path with no name is returned unchanged. */
export function baseName(path: string): string {
  const parts = pathNames(path);
  return parts.length > 0 ? parts[parts.length - 1] : path;
}

/** The noun that agrees with a count: the singular for exactly 1, else the plural ("s" added unless given). */
export function noun(count: number, singular: string, plural = `${singular}s`): string {
  return count === 1 ? singular : plural;
}

/** A count with its noun, "1 file" or "1,204 files". */
export function countOf(count: number, singular: string, plural?: string): string {
  return `${formatCount(count)} ${noun(count, singular, plural)}`;
}
