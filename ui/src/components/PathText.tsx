import { lastSeparator } from "../lib/pathNames";

/** A path split before its last name: the folders above it, with their closing separator, and the name. */
export function splitPath(path: string): { head: string; name: string } {
  const at = lastSeparator(path);
  // A path without a separator, or one that ends in it (a root), is all name.
  if (at < 0 || at === path.length - 1) return { head: "", name: path };
  return { head: path.slice(0, at + 1), name: path.slice(at + 1) };
}

/**
 * A path on one line. When it does not fit, the folders above its last name give way from their
 * start ("…/Holiday/"), so the folders nearest the name, which tell paths with a long common
 * beginning apart, stay in view; the last name stays whole (cut at its end only when it alone is
 * wider than the line). `shown` is the text drawn when that is not the whole path (a path inside
 * a searched folder, say). Blanks are kept as they are. The whole path is the tooltip, and the
 * keyboard reaches the path, which then shows whole, wrapped (`whole-on-focus` in the styles);
 * unless the caller gives its own tooltip (`tooltip` false): the path then lies in a control of
 * the caller's, which shows it whole when hovered or focused.
 */
export function PathText({
  path,
  shown = path,
  tooltip = true,
  className = "",
}: {
  path: string;
  shown?: string;
  tooltip?: boolean;
  className?: string;
}) {
  const { head, name } = splitPath(shown);
  const reach = tooltip
    ? { tabIndex: 0, className: "whole-on-focus rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-accent" }
    : { className: "" };
  return (
    <span
      className={`flex min-w-0 ${reach.className} ${className}`}
      tabIndex={reach.tabIndex}
      title={tooltip ? path : undefined}
      data-path={path}
    >
      {head !== "" && <span className="path-head min-w-0 overflow-hidden text-ellipsis whitespace-pre">{head}</span>}
      <span className="max-w-full shrink-0 overflow-hidden text-ellipsis whitespace-pre">{name}</span>
    </span>
  );
}
