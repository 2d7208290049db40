import { splitPath } from "../../components/PathText";

/**
 * A copy's shown path in the parts that tell it from the other copies of its group: the folders
 * all copies begin with, the folders only this copy has there, the folders all copies end with,
 * and the file's name.
 */
export interface CopyPathParts {
  head: string;
  differing: string;
  tail: string;
  name: string;
}

/** The folders of a path, each with its closing separator. */
function folderNames(head: string): string[] {
  return head.match(/[^/\\]*[/\\]/g) ?? [];
}

/**
 * Splits the copies' paths where they part: the leading and trailing folders that every copy
 * shares, and what lies between them in each. Copies often differ in one early folder (a backup
 * "A" and "B") and share a long path below it, so that middle part is what must stay in view.
 */
export function copyPathParts(paths: readonly string[]): CopyPathParts[] {
  const split = paths.map((path) => {
    const { head, name } = splitPath(path);
    return { folders: folderNames(head), name };
  });
  const shortest = Math.min(...split.map((s) => s.folders.length));
  const sameAt = (at: (folders: string[]) => string) => split.every((s) => at(s.folders) === at(split[0].folders));
  let lead = 0;
  while (lead < shortest && sameAt((f) => f[lead])) lead += 1;
  let trail = 0;
  while (lead + trail < shortest && sameAt((f) => f[f.length - 1 - trail])) trail += 1;
  return split.map(({ folders, name }) => ({
    head: folders.slice(0, lead).join(""),
    differing: folders.slice(lead, folders.length - trail).join(""),
    tail: folders.slice(folders.length - trail).join(""),
    name,
  }));
}

/** Room kept for a part cut down to its ellipsis. */
const CUT_ROOM = "min-w-[2ch]";
const PART = "overflow-hidden text-ellipsis whitespace-pre";

/**
 * A copy's path on one line. When it does not fit, the shared folders give way first (the leading
 * ones from their end, the trailing ones from their start), then the differing folders; the name
 * stays whole unless it alone is wider than the line. Focused from the keyboard, the path shows
 * whole, wrapped over as many lines as it needs (`copy-path` in the styles). The tooltip is the
 * whole path.
 */
export function CopyPath({ path, parts, className = "" }: { path: string; parts: CopyPathParts; className?: string }) {
  const { head, differing, tail, name } = parts;
  return (
    <span
      tabIndex={0}
      className={`copy-path flex min-w-0 rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-accent ${className}`}
      title={path}
      data-path={path}
    >
      {head !== "" && <span className={`${CUT_ROOM} text-muted ${PART}`}>{head}</span>}
      <span className={`flex min-w-0 shrink-0 overflow-hidden ${head !== "" ? "max-w-[calc(100%-2ch)]" : "max-w-full"}`}>
        <span className="flex min-w-0 overflow-hidden">
          {differing !== "" && (
            <span className={`shrink-0 font-semibold ${PART} ${tail !== "" ? "max-w-[calc(100%-2ch)]" : "max-w-full"}`}>
              {differing}
            </span>
          )}
          {tail !== "" && <span className={`path-head ${CUT_ROOM} text-muted ${PART}`}>{tail}</span>}
        </span>
        <span className={`max-w-full shrink-0 ${PART}`}>{name}</span>
      </span>
    </span>
  );
}
