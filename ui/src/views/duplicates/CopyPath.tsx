import { splitPath } from "../../components/PathText";
import { folderNames } from "../../lib/pathNames";

/**
 * A copy's file name where the names of its group part: the start all names share, the part only
 * this name has there, the end all names share, and the extension all names end with.
 */
export interface NameParts {
  start: string;
  differing: string;
  end: string;
  extension: string;
}

/**
 * A copy's shown path in the parts that tell it from the other copies of its group: the folders
 * all copies begin with, the folders only this copy has there, the folders all copies end with,
 * and the file's name; `nameParts` splits the name too when the copies' names are not all alike.
 */
export interface CopyPathParts {
  head: string;
  differing: string;
  tail: string;
  name: string;
  nameParts: NameParts | null;
}

/**
 * How many items every list has alike at its start (`lead`), and then at its end (`trail`),
 * the end never reaching into the start. `atStart` may move the start back before the end is
 * counted (to the edge of a word, say).
 */
function sharedEnds(lists: readonly (readonly string[])[], atStart = (lead: number) => lead) {
  const shortest = Math.min(...lists.map((list) => list.length));
  const sameAt = (at: (list: readonly string[]) => string | undefined) => lists.every((list) => at(list) === at(lists[0]));
  let lead = 0;
  while (lead < shortest && sameAt((l) => l[lead])) lead += 1;
  lead = atStart(lead);
  let trail = 0;
  while (lead + trail < shortest && sameAt((l) => l[l.length - 1 - trail])) trail += 1;
  return { lead, trail };
}

/** An extension: a dot and a few letters or digits at the end of a name that has more before it. */
const EXTENSION = /(?<=.)\.[\p{L}\p{N}]{1,10}$/u;
const WORD = /[\p{L}\p{N}]/u;

/** Code points, so that a cut never falls inside a character. */
const chars = (text: string) => [...text];

/**
 * Splits names where they part: a shared start and end around what differs, each moved to the
 * edge of a word or number ("page 0001" and "page 0002" differ in "0001", not in "1"), and the
 * extension apart when every name has the same one.
 */
export function nameParts(names: readonly string[]): NameParts[] | null {
  if (names.every((name) => name === names[0])) return null;
  const extensions = names.map((name) => EXTENSION.exec(name)?.[0] ?? "");
  const extension = extensions.every((ext) => ext === extensions[0]) ? extensions[0] : "";
  const bodies = names.map((name) => chars(name.slice(0, name.length - extension.length)));
  // A word or number that goes on where the names part belongs to the part that differs.
  const wordAt = (body: string[], at: number) => at >= 0 && at < body.length && WORD.test(body[at]);
  const toWordEdge = (lead: number) => {
    while (lead > 0 && wordAt(bodies[0], lead - 1) && bodies.some((body) => wordAt(body, lead))) lead -= 1;
    return lead;
  };
  const ends = sharedEnds(bodies, toWordEdge);
  const lead = ends.lead;
  let trail = ends.trail;
  while (trail > 0 && bodies.some((b) => wordAt(b, b.length - trail) && wordAt(b, b.length - trail - 1))) trail -= 1;
  return bodies.map((body) => ({
    start: body.slice(0, lead).join(""),
    differing: body.slice(lead, body.length - trail).join(""),
    end: body.slice(body.length - trail).join(""),
    extension,
  }));
}

/**
 * Splits the copies' paths where they part: the leading and trailing folders that every copy
 * shares, and what lies between them in each. Copies often differ in one early folder (a backup
 * "A" and "B") and share a long path below it, so that middle part is what must stay in view;
 * copies in one folder differ in their names, often only near the end ("… (copy A).jpg").
 */
export function copyPathParts(paths: readonly string[]): CopyPathParts[] {
  const split = paths.map((path) => {
    const { head, name } = splitPath(path);
    return { folders: folderNames(head), name };
  });
  const { lead, trail } = sharedEnds(split.map((s) => s.folders));
  const names = nameParts(split.map((s) => s.name));
  return split.map(({ folders, name }, i) => ({
    head: folders.slice(0, lead).join(""),
    differing: folders.slice(lead, folders.length - trail).join(""),
    tail: folders.slice(folders.length - trail).join(""),
    name,
    nameParts: names?.[i] ?? null,
  }));
}

/** Room kept for a part cut down to its ellipsis. */
const CUT_ROOM = "min-w-[2ch]";
const PART = "overflow-hidden text-ellipsis whitespace-pre";
/** The width left beside a part that gives way first, which keeps room for its ellipsis. */
const besideCut = (cut: string) => (cut !== "" ? "max-w-[calc(100%-2ch)]" : "max-w-full");
/** A shared end this short stays whole with the extension; a longer one gives way before it. */
const SHORT_END = 16;

/**
 * The words just before the part that differs ("(copy "), kept beside it so it reads as what
 * it is, when they are short; the rest of the shared start gives way first.
 */
function leadIn(start: string): string {
  const at = start.trimEnd().search(/\S+$/);
  const words = at < 0 ? "" : start.slice(at);
  return words.length <= 12 ? words : "";
}

/**
 * A name that differs from its copies' names, on one line: the shared start gives way first
 * (from its end, down to room for its ellipsis), then the shared end; the words before the part
 * that differs, that part and the extension stay in view.
 */
function CopyName({ parts }: { parts: NameParts }) {
  const { start, differing, end, extension } = parts;
  const lead = leadIn(start);
  const startCut = start.slice(0, start.length - lead.length);
  const shortEnd = end.length + extension.length <= SHORT_END;
  const endCut = shortEnd ? "" : end;
  const endKept = shortEnd ? end + extension : extension;
  return (
    <span className="flex min-w-0 max-w-full shrink-0 overflow-hidden">
      {startCut !== "" && <span className={`${CUT_ROOM} ${PART}`}>{startCut}</span>}
      <span className={`flex min-w-0 shrink-0 overflow-hidden ${besideCut(startCut)}`}>
        <span className="flex min-w-0 overflow-hidden">
          <span className={`flex min-w-0 shrink-0 overflow-hidden ${besideCut(endCut)}`}>
            {lead !== "" && <span className={`min-w-0 ${PART}`}>{lead}</span>}
            {differing !== "" && <span className={`max-w-full shrink-0 font-semibold ${PART}`}>{differing}</span>}
          </span>
          {endCut !== "" && <span className={`${CUT_ROOM} ${PART}`}>{endCut}</span>}
        </span>
        {endKept !== "" && <span className={`max-w-full shrink-0 ${PART}`}>{endKept}</span>}
      </span>
    </span>
  );
}

/**
 * A copy's path on one line. When it does not fit, the shared folders give way first (the leading
 * ones from their end, the trailing ones from their start), then the differing folders; the name
 * stays whole unless it alone is wider than the line, or it parts from its copies' names: then
 * its shared middle gives way (see `CopyName`). Focused from the keyboard, the path shows whole,
 * wrapped over as many lines as it needs (`whole-on-focus` in the styles). The tooltip is the
 * whole path.
 */
export function CopyPath({ path, parts, className = "" }: { path: string; parts: CopyPathParts; className?: string }) {
  const { head, differing, tail, name, nameParts } = parts;
  return (
    <span
      tabIndex={0}
      className={`whole-on-focus flex min-w-0 rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-accent ${className}`}
      title={path}
      data-path={path}
      data-name-parts={nameParts ? "" : undefined}
    >
      {head !== "" && <span className={`${CUT_ROOM} text-muted ${PART}`}>{head}</span>}
      <span className={`flex min-w-0 shrink-0 overflow-hidden ${besideCut(head)}`}>
        <span className="flex min-w-0 overflow-hidden">
          {differing !== "" && (
            <span className={`shrink-0 font-semibold ${PART} ${besideCut(tail)}`}>{differing}</span>
          )}
          {tail !== "" && <span className={`path-head ${CUT_ROOM} text-muted ${PART}`}>{tail}</span>}
        </span>
        {nameParts ? <CopyName parts={nameParts} /> : <span className={`max-w-full shrink-0 ${PART}`}>{name}</span>}
      </span>
    </span>
  );
}
