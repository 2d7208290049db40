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

/**
 * What a delete does with a file marked read-only (no one may write it): it is left as it is and
 * listed afterwards. Elsewhere than on Windows the mark does not stop a delete, so the user would
 * not expect it; on Windows it does, and the confirmation's words for Windows cover it. The
 * sentence begins with a blank, to follow another; empty on Windows.
 */
export function readOnlyNote(platform: Platform | null | undefined): string {
  return platform === "windows" ? "" : " Files marked read-only are left as they are, even where you could delete them.";
}
