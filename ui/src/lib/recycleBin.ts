import type { Platform } from "../bridge/types";

/** Where a delete would normally go; named in every confirmation of a permanent delete. */
export function binName(platform: Platform | null | undefined): string {
  return platform === "windows" ? "Recycle Bin" : "Trash";
}

/**
 * Which items a delete leaves in place by itself, after a noun ("Items … are skipped"): Windows
 * refuses files in use, while elsewhere a file in use is deleted all the same and only what the
 * user has no permission to delete stays.
 */
export function refusedItems(platform: Platform | null | undefined): string {
  return platform === "windows" ? "that are in use or locked" : "you have no permission to delete";
}
