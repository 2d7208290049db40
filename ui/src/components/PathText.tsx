/** A path split before its last name: the folders above it, with their closing separator, and the name. */
export function splitPath(path: string): { head: string; name: string } {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  // A path without a separator, or one that ends in it (a root), is all name.
  if (at < 0 || at === path.length - 1) return { head: "", name: path };
  return { head: path.slice(0, at + 1), name: path.slice(at + 1) };
}

/**
 * A path on one line that, when cut, is cut in the middle: the folders above give way first and
 * the last name stays whole (cut at its end only when it alone is wider than the line). Paths
 * that share a long beginning stay told apart. Blanks are kept as they are; the whole path is the tooltip.
 */
export function PathText({ path, className = "" }: { path: string; className?: string }) {
  const { head, name } = splitPath(path);
  return (
    <span className={`flex min-w-0 ${className}`} title={path}>
      {head !== "" && <span className="min-w-0 overflow-hidden text-ellipsis whitespace-pre">{head}</span>}
      <span className="max-w-full shrink-0 overflow-hidden text-ellipsis whitespace-pre">{name}</span>
    </span>
  );
}
