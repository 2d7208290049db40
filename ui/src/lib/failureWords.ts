import { errorText } from "../bridge/ipc";
import type { BackendMessage } from "../bridge/backendMessages";
import type { DeleteFailure, FailureReason } from "../bridge/types";
import { FAILURE_LABELS } from "../components/ratings";
import { useViewStore } from "../stores/viewStore";

/**
 * A failure as the window says it: what did not happen and why, what the user can do about it,
 * and the system's own text after the words (none when the back end already spoke in words).
 */
export interface FailureWords {
  what: string;
  advice: string;
  detail: string | null;
}

/** Where Halvex keeps its history (marks and saved scans), as the back end says; words until it has said. */
function historyFile(): string {
  return useViewStore.getState().info?.historyFile || "Halvex's history file";
}

interface Cause {
  test: RegExp;
  /** The back end's messages this cause stands for; its tests hold `test` to each of them. */
  says: BackendMessage[];
  why: string;
  /** What the user can do; a function when it names the history file. */
  advice: string | ((historyFile: string) => string);
  /** The back end's text is a sentence in words already: it is not repeated after them. */
  inWords?: boolean;
}

// Most specific first: a history file that is read-only also reads as a database error.
export const CAUSES: Cause[] = [
  {
    test: /readonly database|read-only database/i,
    says: ["historyReadOnly"],
    why: "Halvex's history file is read-only",
    advice: (file) => `Make ${file} writable for your account, then try again.`,
  },
  {
    // A scan whose history could not be read: it shows, rated without the user's marks.
    test: /^your marks could not be read/i,
    says: ["marksUnread"],
    why: "your marks could not be read, so its folders are rated by the built-in rules alone",
    advice: (file) => `Check that ${file} is there and is Halvex's history, then scan again.`,
  },
  {
    test: /changed by another program while Halvex's last change still waited/i,
    says: ["historyChangedWithOurs"],
    why: "another program changed Halvex's history file while Halvex's last change was still waiting to be written into it",
    advice: "Close the programs that have the history file open, then restart Halvex.",
  },
  {
    test: /history file is no longer at/i,
    says: ["historyGone"],
    why: "Halvex's history file was moved away",
    advice: "Put it back, or restart Halvex to begin a new history.",
  },
  {
    test: /database (table )?is locked/i,
    says: ["historyLocked", "historyTableLocked"],
    why: "another program is using Halvex's history file",
    advice: "Close any other Halvex window, then try again.",
  },
  {
    test: /disk is full|No space left on device|os error 28\)/i,
    says: ["historyDiskFull", "diskFull"],
    why: "the disk is full",
    advice: "Free some space on it, then try again.",
  },
  {
    test: /Input\/output error|os error 5\)|disk I\/O error/i,
    says: ["historyIoError", "ioError"],
    why: "the disk reported an error while reading or writing",
    advice: "Check that the disk is connected and working, then try again.",
  },
  {
    test: /^database error:/i,
    says: ["historyUnusable"],
    why: "Halvex could not use its history file",
    advice: (file) =>
      `Check that ${file} is there, can be written by your account and lies on a working disk, then try again.`,
  },
  {
    test: /no file manager/i,
    says: ["noFileManager"],
    why: "no file manager answered, and no other program could open it",
    advice: "Open the folder another way, at the path below.",
  },
  {
    test: /^could not start the uninstaller/i,
    says: ["uninstallerNotStarted"],
    why: "the program that removes it could not be started",
    advice: "Nothing was run or deleted. Install the program the system's message names, or remove the app with your system's software tool.",
  },
  {
    test: /^the uninstaller exited/i,
    says: ["uninstallerExited"],
    why: "the program that removes it ended with a failure",
    advice: "No leftover was deleted. Try again, or remove the app with your system's software tool.",
  },
  {
    test: /app list changed/i,
    says: ["appsChanged"],
    why: "the list of apps changed since it was shown",
    advice: "Refresh the list, then choose the app again.",
    inWords: true,
  },
  {
    test: /^app not found/i,
    says: ["appNotFound", "appNoLongerInstalled"],
    why: "the app is no longer installed as listed",
    advice: "Refresh the list, then choose the app again.",
    inWords: true,
  },
  {
    test: /leftover does not belong/i,
    says: ["foreignLeftover"],
    why: "a chosen leftover does not belong to this app any more",
    advice: "Refresh the list, then choose again.",
    inWords: true,
  },
  {
    test: /^A scan is already running/,
    says: ["scanRunning"],
    why: "a scan is already running",
    advice: "Wait for it to finish, or stop it, then try again.",
    inWords: true,
  },
  {
    test: /^No scan loaded/,
    says: ["noScan"],
    why: "no scan is loaded",
    advice: "Run a scan first.",
    inWords: true,
  },
  {
    test: /no longer in the scan/i,
    says: ["notInScan"],
    why: "the folder is no longer in the scan",
    advice: "Rescan to see the disk as it is now.",
    inWords: true,
  },
  {
    test: /another volume, which the scan did not enter/i,
    says: ["otherVolumeFolder", "otherVolumeItem"],
    why: "the folder is another volume, which the scan did not enter",
    advice: "Scan that volume on its own to see what is in it.",
    inWords: true,
  },
  {
    test: /^Run a duplicate scan first/,
    says: ["noDupes"],
    why: "no duplicate search is loaded",
    advice: "Search for duplicates first.",
    inWords: true,
  },
  {
    test: /duplicate list changed/i,
    says: ["dupesChanged"],
    why: "the list of duplicates changed since it was shown",
    advice: "Search again, then choose the copies again.",
    inWords: true,
  },
  {
    test: /type the file name exactly/i,
    says: ["typeNameExactly"],
    why: "the name typed is not exactly the file's name",
    advice: "Type the file name exactly as shown, with the same capitals.",
    inWords: true,
  },
  {
    test: /Read-only file system|os error 30\)/i,
    says: ["readOnlyDisk"],
    why: "the disk is mounted read-only",
    advice: "Mount it writable to change anything on it.",
  },
  {
    test: /Permission denied|Operation not permitted|os error 13\)|os error 1\)/i,
    says: ["permissionDenied", "notPermitted"],
    why: "your account has no permission there",
    advice: "Choose a folder your account can use, or ask the folder's owner or an administrator for access.",
  },
  {
    test: /No such file or directory|os error 2\)/i,
    says: ["noSuchFile"],
    why: "it is no longer there",
    advice: "It may have been moved or deleted. Rescan to see the disk as it is now.",
  },
  {
    test: /not a folder|Not a directory|os error 20\)/i,
    says: ["notAFolder", "notADirectory"],
    why: "that is not a folder",
    advice: "Choose a folder.",
  },
  {
    test: /not found or not readable/i,
    says: ["folderUnreadable"],
    why: "the folder is not there, or your account cannot read it",
    advice: "Choose a folder that exists and that your account can read.",
  },
];

/**
 * A rejected command in words. `failed` says what did not happen ("Your mark was not saved");
 * the cause and the advice come from the back end's text, which follows them unless it is in
 * words already.
 */
export function explainFailure(failed: string, error: unknown): FailureWords {
  const text = errorText(error);
  const cause = CAUSES.find((c) => c.test.test(text));
  if (!cause) {
    return { what: `${failed}.`, advice: "Try again; if it fails again, the system's message may say why.", detail: text };
  }
  const advice = typeof cause.advice === "function" ? cause.advice(historyFile()) : cause.advice;
  return { what: `${failed}: ${cause.why}.`, advice, detail: cause.inWords ? null : text };
}

/** The words on one line, for a notice that holds text only: "what advice (the system's text)". */
export function failureLine(words: FailureWords): string {
  const line = `${words.what} ${words.advice}`.trim();
  return words.detail ? `${line} (${words.detail})` : line;
}

/** What a delete's list was made from: the loaded scan, a duplicate search or the list of apps. */
export type ShownBy = "scan" | "search" | "appList";

/** How the user sees the disk as it is now, after an item changed since it was shown. */
const SHOW_AGAIN: Record<ShownBy, string> = {
  scan: "Rescan, then choose it again.",
  search: "Search again, then choose it again.",
  appList: "Refresh the list, then choose it again.",
};

/**
 * What the user can do about an item a delete left in place; empty when there is nothing to
 * do or when the reason covers causes that call for different steps (a protected location and
 * a mount point are both guarded): the back end's message then says why on its own.
 */
const ROW_ADVICE: Record<Exclude<FailureReason, "changedSinceScan">, string> = {
  inUse: "Close the program that uses it, then delete again.",
  readOnly: "",
  permissionDenied: "Your account may not delete it; its owner or an administrator can.",
  notFound: "",
  guarded: "",
  notAllowed: "",
  notEmpty: "",
  cancelled: "",
  other: "Try again; the system's message says why it failed.",
};

/**
 * Reasons whose label says all the back end's message does: the message is not repeated. An item
 * marked read-only is always left with the same sentence, which the label already says.
 */
const SAID_BY_LABEL: ReadonlySet<FailureReason> = new Set(["readOnly"]);

/** One row of a delete's failures in words: the reason, the advice, then the back end's message. */
export function failureRowWords(failure: DeleteFailure, shownBy: ShownBy = "scan"): FailureWords {
  const advice = failure.reason === "changedSinceScan" ? SHOW_AGAIN[shownBy] : ROW_ADVICE[failure.reason];
  const detail = SAID_BY_LABEL.has(failure.reason) ? null : failure.message || null;
  return { what: FAILURE_LABELS[failure.reason], advice, detail };
}
