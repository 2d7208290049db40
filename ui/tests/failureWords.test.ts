import { describe, expect, it } from "vitest";
import { BACKEND_MESSAGES, type BackendMessage } from "../src/bridge/backendMessages";
import { useViewStore } from "../src/stores/viewStore";
import { CAUSES, explainFailure, failureLine, failureRowWords } from "../src/lib/failureWords";

describe("failures in words", () => {
  // The back end's texts as they reach the page: each gets a cause and advice in words, and the
  // system's text follows them unless the back end already spoke in words.
  it.each([
    ["database error: attempt to write a readonly database", "Halvex's history file is read-only", /writable/, true],
    ["database error: database is locked", "another program is using Halvex's history file", /Close any other Halvex window/, true],
    ["database error: database or disk is full", "the disk is full", /Free some space/, true],
    ["database error: disk I/O error", "the disk reported an error while reading or writing", /connected and working/, true],
    ["database error: unable to open database file", "Halvex could not use its history file", /history file is there/, true],
    [
      "your marks could not be read, so this scan is rated by the built-in rules alone and was not saved: database error: the history file is no longer at /home/me/.config/com.halvex.app/halvex.db",
      "your marks could not be read, so its folders are rated by the built-in rules alone",
      /is there and is Halvex's history/,
      true,
    ],
    [
      "database error: the history file is no longer at /home/me/.config/com.halvex.app/halvex.db",
      "Halvex's history file was moved away",
      /Put it back/,
      true,
    ],
    ["folder not found or not readable: Permission denied (os error 13)", "your account has no permission there", /ask the folder's owner/, true],
    ["could not read the folder /x: No such file or directory (os error 2)", "it is no longer there", /Rescan/, true],
    ["not a folder: /x/file.txt", "that is not a folder", /Choose a folder/, true],
    ["no file manager is on the session bus, and no application is set to open folders", "no file manager answered, and no other program could open it", /another way/, true],
    [
      "no file manager is on the session bus, and Files, the application set to open folders, could not open it: Failed to execute child process “/usr/bin/files” (No such file or directory)",
      "no file manager answered, and no other program could open it",
      /another way/,
      true,
    ],
    ["could not start the uninstaller: the program flatpak was not found", "the program that removes it could not be started", /Nothing was run or deleted/, true],
    ["the uninstaller exited with exit code: 1", "the program that removes it ended with a failure", /No leftover was deleted/, true],
    ["That folder is no longer in the scan.", "the folder is no longer in the scan", /Rescan/, false],
    ["A scan is already running.", "a scan is already running", /Wait for it/, false],
    ["App not found; refresh the list.", "the app is no longer installed as listed", /Refresh the list/, false],
    ["The app list changed; refresh the list.", "the list of apps changed since it was shown", /Refresh the list/, false],
  ])("%s", (raw, why, advice, rawFollows) => {
    const words = explainFailure("It did not work", raw);
    expect(words.what).toBe(`It did not work: ${why}.`);
    expect(words.advice).toMatch(advice);
    expect(words.detail).toBe(rawFollows ? raw : null);
    // The words come first; the system's text, if any, only after them.
    const line = failureLine(words);
    expect(line.startsWith(`It did not work: ${why}. `)).toBe(true);
    expect(line.endsWith(rawFollows ? `(${raw})` : words.advice)).toBe(true);
  });

  it("knows every message of the back end's table by the cause that names it, and names each message once", () => {
    // The table is checked against the back end's own texts on its side: a message reworded
    // there must be reworded in the table, and then its cause must still recognise it here.
    const named = CAUSES.flatMap((cause) => cause.says);
    expect([...named].sort()).toEqual(Object.keys(BACKEND_MESSAGES).sort());
    for (const cause of CAUSES) {
      for (const message of cause.says) {
        const text = BACKEND_MESSAGES[message as BackendMessage];
        expect(CAUSES.find((c) => c.test.test(text)), `${message}: ${text}`).toBe(cause);
      }
    }
  });

  it("names the history file where the back end says it is", () => {
    const historyFile = "/srv/cfg/com.halvex.app/halvex.db"; // XDG_CONFIG_HOME=/srv/cfg
    useViewStore.setState({
      info: { version: "0.1.0", platform: "linux", homeDir: "/home/me", rulesVersion: 1, material: "none", historyFile },
    });
    expect(explainFailure("Not saved", BACKEND_MESSAGES.historyReadOnly).advice).toBe(
      `Make ${historyFile} writable for your account, then try again.`,
    );
    expect(explainFailure("Not saved", BACKEND_MESSAGES.historyUnusable).advice).toContain(`Check that ${historyFile} is there`);
  });

  it("says what did not happen and what to try for a text it does not know, keeping that text, and reads an error object's message", () => {
    expect(explainFailure("The list was not loaded", "registry unavailable")).toEqual({
      what: "The list was not loaded.",
      advice: "Try again; if it fails again, the system's message may say why.",
      detail: "registry unavailable",
    });
    expect(explainFailure("It did not work", new Error("Permission denied (os error 13)")).what).toBe(
      "It did not work: your account has no permission there.",
    );
  });

  it("gives a delete's failure row its reason, what to do, then the back end's message", () => {
    expect(failureRowWords({ path: "/a", reason: "permissionDenied", message: "Permission denied (os error 13)", kept: null })).toEqual({
      what: "No permission",
      advice: "Your account may not delete it; its owner or an administrator can.",
      detail: "Permission denied (os error 13)",
    });
    expect(failureRowWords({ path: "/a", reason: "notFound", message: "", kept: null })).toEqual({ what: "Already gone", advice: "", detail: null });
  });

  it("says an item changed since it was shown as it was shown, and how to see it again, and gives no advice a reason does not always fit", () => {
    const changed = { path: "/a", reason: "changedSinceShown", message: "It changed.", kept: "changedSinceShown" } as const;
    const cases: [Parameters<typeof failureRowWords>[1], string, string][] = [
      ["scan", "Changed since the scan", "Rescan, then choose it again."],
      ["search", "Changed since the search", "Search again, then choose it again."],
      ["appList", "Changed since the list was shown", "Refresh the list, then choose it again."],
    ];
    for (const [shownBy, what, advice] of cases)
      expect(failureRowWords(changed, shownBy)).toEqual({ what, advice, detail: "It changed." });
    // A mount point and a protected location are both guarded; a file where a folder was
    // chosen and a folder not rated Safe are both not allowed: the message says which.
    for (const reason of ["guarded", "notAllowed"] as const)
      expect(failureRowWords({ path: "/a", reason, message: "Something is mounted on it; mount points are never deleted.", kept: null }))
        .toEqual({ what: expect.any(String), advice: "", detail: "Something is mounted on it; mount points are never deleted." });
  });
});
