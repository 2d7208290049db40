import { isSeparator } from "./pathNames";

/** A folder's label below the scanned folder; the whole path when nothing shorter says more. */
export function relativeToRoot(path: string, root: string): string {
  if (!path.startsWith(root)) return path;
  let rest = path.slice(root.length);
  if (rest !== "" && isSeparator(rest[0])) rest = rest.slice(1);
  return rest === "" ? path : rest;
}
