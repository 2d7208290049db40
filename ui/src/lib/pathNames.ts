import type { Platform } from "../bridge/types";
import { useViewStore } from "../stores/viewStore";

/**
 * Whether "\" separates folders in the paths the back end gives: on Windows it does; on Linux
 * and macOS it is a character a name may hold ("a\b.txt" is one file), and "/" alone separates.
 */
function backslashSeparates(platform: Platform | undefined = useViewStore.getState().info?.platform): boolean {
  return platform === "windows";
}

/** Whether `char` ends a folder's name in a path. */
export function isSeparator(char: string): boolean {
  return char === "/" || (char === "\\" && backslashSeparates());
}

/** Where the last separator of `path` is; -1 when it has none. */
export function lastSeparator(path: string): number {
  const slash = path.lastIndexOf("/");
  return backslashSeparates() ? Math.max(slash, path.lastIndexOf("\\")) : slash;
}

/** The names of a path's folders and file, in order, the empty ones between doubled separators left out. */
export function pathNames(path: string): string[] {
  return path.split(backslashSeparates() ? /[\\/]/ : "/").filter((part) => part !== "");
}

/** The folders of a path before its last name, each with its closing separator. */
export function folderNames(head: string): string[] {
  return head.match(backslashSeparates() ? /[^/\\]*[/\\]/g : /[^/]*\//g) ?? [];
}
