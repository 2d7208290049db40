import type { Platform } from "../bridge/types";

/** Where a delete would normally go; named in every confirmation of a permanent delete. */
export function binName(platform: Platform | null | undefined): string {
  return platform === "windows" ? "Recycle Bin" : "Trash";
}
