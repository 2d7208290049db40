import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { AppInfo, DeleteReport } from "../../src/bridge/types";
import { setSizePlatform } from "../../src/lib/format";
import { useViewStore } from "../../src/stores/viewStore";
import { filterApps, freesAbout, removalOpening } from "../../src/views/uninstall/apps";
import { UninstallerView } from "../../src/views/uninstall/UninstallerView";
import { deferred, installedApp as app, lastNamePart, removeBridge } from "../support";
import { fakeBackend, spyToasts } from "./fakeBackend";

const INFO: AppInfo = { version: "0.1.0", platform: "windows", homeDir: "C:\\Users\\me", rulesVersion: 1, material: "mica", historyFile: "C:\\Users\\me\\AppData\\Roaming\\com.halvex.app\\halvex.db" };

const EDITOR = app({
  id: "HKLM64\\Editor",
  name: "Editor",
  version: "2.1",
  publisher: "Acme Software",
  location: "C:\\Program Files\\Editor",
  bytes: 300 * 1024 * 1024,
  leftovers: [
    { path: "C:\\Users\\me\\AppData\\Roaming\\Editor", bytes: 20 * 1024 * 1024, isDir: true },
    { path: "C:\\Users\\me\\AppData\\Local\\Editor", bytes: 5 * 1024 * 1024, isDir: true },
  ],
});
const BUNDLE = app({ id: "com.example.viewer", name: "Viewer", bundleId: "com.example.viewer", bytes: 4_000_000, method: "deleteBundle" });
const BARE = app({ id: "HKCU\\Bare", name: "Bare" });
const APPS = [EDITOR, BUNDLE, BARE];

const report = (over: Partial<DeleteReport> = {}): DeleteReport => ({
  bytesFreed: 25 * 1024 * 1024,
  filesDeleted: 40,
  foldersDeleted: 2,
  failures: [],
  cancelled: false,
  ...over,
});

beforeEach(() => {
  setSizePlatform("windows");
  useViewStore.setState({ info: INFO });
});
afterEach(removeBridge);

const appRow = (name: string) => screen.getByText(name, { selector: "span.font-medium" }).closest("button")!;
const tick = (name: string) => screen.getByRole("checkbox", { name }) as HTMLInputElement;

describe("searching and describing removals", () => {
  it.each([
    ["", ["Editor", "Viewer", "Bare"]],
    ["acme", ["Editor"]],
    ["COM.EXAMPLE", ["Viewer"]],
    ["ba", ["Bare"]],
    ["nothing like it", []],
  ])("query %j shows %j", (query, names) => {
    expect(filterApps(APPS, query).map((a) => a.name)).toEqual(names);
  });

  it.each([
    [BUNDLE, true, 2, "The app and 2 leftover items"],
    [BUNDLE, true, 1, "The app and 1 leftover item"],
    [BUNDLE, true, 0, "The app"],
    [EDITOR, true, 2, "2 leftover items"],
    [EDITOR, true, 0, "Nothing else"],
    [EDITOR, false, 1, "1 leftover item"],
    [BUNDLE, false, 3, "3 leftover items"],
  ])("%#: opening of the confirmation", (which, removeApp, n, opening) => {
    expect(removalOpening(which, removeApp, n)).toBe(opening);
  });

  it("counts the app when it is ticked, whoever removes it", () => {
    const paths = new Set(EDITOR.leftovers.map((l) => l.path));
    expect(freesAbout(EDITOR, true, paths)).toBe(325 * 1024 * 1024);
    expect(freesAbout(EDITOR, false, paths)).toBe(25 * 1024 * 1024);
    expect(freesAbout(BUNDLE, true, new Set())).toBe(4_000_000);
    expect(freesAbout(BUNDLE, false, new Set())).toBe(0);
    expect(freesAbout(EDITOR, false, new Set([EDITOR.leftovers[1].path]))).toBe(5 * 1024 * 1024);
  });
});

describe("UninstallerView list", () => {
  it("lists the apps with their details and leftovers, and filters them", async () => {
    const user = userEvent.setup();
    fakeBackend({ list_apps: () => APPS });
    render(<UninstallerView />);
    expect(screen.getByText("Runs each app's own uninstaller, then lets you remove leftover data.")).toBeTruthy();
    expect(screen.getByLabelText("Loading apps")).toBeTruthy();

    await screen.findByText("Editor");
    expect(appRow("Editor").textContent).toBe("Editor2.1 · Acme Software300 MB+25.0 MB data");
    expect(appRow("Bare").textContent).toBe("Bare0 B");
    expect(screen.getByText("Select an app to see what will be removed.")).toBeTruthy();

    await user.type(screen.getByRole("textbox", { name: "Search apps" }), "EXAMPLE");
    expect(screen.queryByText("Editor")).toBeNull();
    expect(screen.getByText("Viewer")).toBeTruthy();
    await user.type(screen.getByRole("textbox", { name: "Search apps" }), "zzz");
    expect(screen.getByText("No apps found.")).toBeTruthy();
    // Escape empties it, as in any search box: every app again.
    await user.keyboard("{Escape}");
    expect((screen.getByRole("textbox", { name: "Search apps" }) as HTMLInputElement).value).toBe("");
    expect(screen.getByText("Editor")).toBeTruthy();
  });

  it.each([
    ["windows", "Runs each app's own uninstaller, then lets you remove leftover data."],
    ["linux", "Removes each app with the system's package tools, then lets you remove leftover data."],
    ["macos", "Removes the app and, if you choose, its leftover data in your Library."],
  ] as const)("on %s the subtitle says how apps are removed", async (platform, subtitle) => {
    useViewStore.setState({ info: { ...INFO, platform } });
    fakeBackend({ list_apps: () => APPS });
    render(<UninstallerView />);
    expect(screen.getByText(subtitle)).toBeTruthy();
    await screen.findByText("Editor");
  });

  it("says in the list's place when the list cannot be read, until a refresh succeeds", async () => {
    useViewStore.setState({ info: null });
    const user = userEvent.setup();
    const toasts = spyToasts();
    const answers: (() => unknown)[] = [
      () => {
        throw "registry unavailable";
      },
      () => APPS,
    ];
    const backend = fakeBackend({ list_apps: () => answers.shift()!() });
    render(<UninstallerView />);
    expect(screen.getByText("Removes the app and, if you choose, its leftover data in your Library.")).toBeTruthy();
    // Said in the list's own panel, in place of the spinner, with the system's message.
    const failure = await screen.findByRole("alert");
    expect(failure.textContent).toMatch(/^The installed apps could not be listed\..*System message: registry unavailable$/);
    expect(screen.queryByLabelText("Loading apps")).toBeNull();
    expect(screen.queryByText("No apps found.")).toBeNull();
    expect(toasts.danger).not.toHaveBeenCalled();

    await user.click(screen.getByRole("button", { name: "Refresh" }));
    expect(await screen.findByText("Editor")).toBeTruthy();
    expect(backend.calls("list_apps")).toEqual([{}, {}]);
  });
});

describe("AppRemovalPanel", () => {
  async function choose(name: string, handlers: Parameters<typeof fakeBackend>[0] = {}) {
    const user = userEvent.setup();
    const backend = fakeBackend({ list_apps: () => APPS, ...handlers });
    render(<UninstallerView />);
    await screen.findByText(name);
    await user.click(appRow(name));
    return { user, backend };
  }

  it("offers the uninstaller and every leftover, and sizes the app and the ticked leftovers", async () => {
    const { user } = await choose("Editor");
    expect(appRow("Editor").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("heading", { name: "Editor" })).toBeTruthy();
    expect(screen.getByText("C:\\Program Files\\Editor")).toBeTruthy();
    expect(tick("Run the app's own uninstaller").checked).toBe(true);
    expect(tick("Run the app's own uninstaller").closest("div")!.parentElement!.textContent).toContain("300 MB");
    expect(tick("Remove C:\\Users\\me\\AppData\\Roaming\\Editor").checked).toBe(true);
    expect(lastNamePart(screen.getByTitle("C:\\Users\\me\\AppData\\Roaming\\Editor"))).toBe("Editor");
    expect(screen.getByText(/^Frees about/).textContent).toBe("Frees about 325 MB");
    expect(screen.getByRole("button", { name: "Uninstall…" })).toBeTruthy();

    await user.click(tick("Run the app's own uninstaller"));
    expect(screen.getByRole("button", { name: "Remove…" })).toBeTruthy();
    await user.click(tick("Remove C:\\Users\\me\\AppData\\Roaming\\Editor"));
    expect(screen.getByText(/^Frees about/).textContent).toBe("Frees about 5.0 MB");
    await user.click(tick("Remove C:\\Users\\me\\AppData\\Local\\Editor"));
    expect(screen.getByRole("button", { name: "Remove…" }).hasAttribute("disabled")).toBe(true);

    // Choosing the same app keeps the ticks; another app starts afresh.
    await user.click(appRow("Editor"));
    expect(tick("Run the app's own uninstaller").checked).toBe(false);
    await user.click(appRow("Viewer"));
    expect(tick("The app itself").checked).toBe(true);
    expect(screen.getByText("com.example.viewer", { selector: "p" })).toBeTruthy();
    expect(screen.getByText("No leftover data found.")).toBeTruthy();
    expect(screen.getByText(/^Frees about/).textContent).toBe("Frees about 3.8 MB");
    await user.click(appRow("Bare"));
    expect(screen.getByText("HKCU\\Bare", { selector: "p" })).toBeTruthy();
  });

  it("closes the confirmation on Escape as on Cancel, removing nothing", async () => {
    const { user, backend } = await choose("Editor");
    await user.click(screen.getByRole("button", { name: "Uninstall…" }));
    await screen.findByRole("alertdialog");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(backend.calls("uninstall_app")).toEqual([]);
    expect(screen.getByRole("button", { name: "Uninstall…" })).toBeTruthy();
  });

  it("confirms, runs the removal and reports success", async () => {
    const toasts = spyToasts();
    const answer = deferred<DeleteReport>();
    const { user, backend } = await choose("Editor", { uninstall_app: () => answer.promise });
    await user.click(tick("Remove C:\\Users\\me\\AppData\\Roaming\\Editor"));
    await user.click(tick("Remove C:\\Users\\me\\AppData\\Roaming\\Editor"));
    await user.click(screen.getByRole("button", { name: "Uninstall…" }));

    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("Remove Editor?");
    expect(within(dialog).getAllByText(/./, { selector: "p" }).map((p) => p.textContent)).toEqual([
      "The app's own uninstaller will open. Follow its steps; it may ask for permission.",
      "2 leftover items will be deleted permanently, not moved to the Recycle Bin. Make sure the app is closed. Anything in use or locked is skipped and listed afterwards.",
    ]);
    expect(document.activeElement?.textContent).toBe("Cancel");

    await user.click(within(dialog).getByRole("button", { name: "Remove permanently" }));
    // Leftovers go in tick order: the re-ticked one last.
    expect(backend.calls("uninstall_app")).toEqual([
      {
        id: "HKLM64\\Editor",
        removeApp: true,
        leftovers: ["C:\\Users\\me\\AppData\\Local\\Editor", "C:\\Users\\me\\AppData\\Roaming\\Editor"],
        listId: 1,
      },
    ]);
    // While it works the dialog stays, whatever the user presses.
    expect(within(dialog).getByRole("button", { name: "Cancel" }).hasAttribute("disabled")).toBe(true);
    expect(within(dialog).getByRole("button", { name: /Remove permanently/ }).hasAttribute("disabled")).toBe(true);
    // Both buttons are off: focus waits in the dialog, where its keys work, not on the page.
    expect(document.activeElement).toBe(dialog);
    await user.keyboard("{Escape}");
    expect(screen.getByRole("alertdialog")).toBeTruthy();

    await act(async () => answer.resolve(report()));
    // The uninstaller's work is not in the report: the app's listed size is added, about.
    expect(toasts.success).toHaveBeenCalledWith("Removed Editor · freed about 325 MB");
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(screen.getByText("Select an app to see what will be removed.")).toBeTruthy();
    expect(backend.calls("list_apps")).toHaveLength(2);
  });

  it("shows what was left in place instead of a success toast", async () => {
    const toasts = spyToasts();
    const { user, backend } = await choose("Viewer", {
      uninstall_app: () =>
        report({ failures: [{ path: "/Applications/Viewer.app", reason: "inUse", message: "The app is running." }] }),
    });
    await user.click(screen.getByRole("button", { name: "Remove…" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getAllByText(/./, { selector: "p" }).map((p) => p.textContent)).toEqual([
      "The app will be deleted permanently, not moved to the Recycle Bin. Make sure the app is closed. Anything in use or locked is skipped and listed afterwards.",
    ]);
    await user.click(within(dialog).getByRole("button", { name: "Remove permanently" }));

    expect(await screen.findByRole("heading", { name: "1 item could not be deleted" })).toBeTruthy();
    expect(toasts.success).not.toHaveBeenCalled();
    expect(backend.calls("list_apps")).toHaveLength(2);
  });

  it("says that only leftovers go when the app is not ticked, and what Linux skips", async () => {
    useViewStore.setState({ info: { ...INFO, platform: "linux" } });
    setSizePlatform("linux");
    const toasts = spyToasts();
    const notes = app({
      id: "deb\\example-notes",
      name: "Example Notes",
      bytes: 30_000_000,
      leftovers: [{ path: "/home/me/.config/Example Notes", bytes: 303_000, isDir: true }],
    });
    const { user } = await choose("Example Notes", {
      list_apps: () => [notes],
      uninstall_app: () => report({ bytesFreed: 303_000 }),
    });
    expect(screen.getByText(/^Frees about/).textContent).toBe("Frees about 30.3 MB");
    await user.click(tick("Remove the package"));
    expect(screen.getByText(/^Frees about/).textContent).toBe("Frees about 303 KB");
    await user.click(screen.getByRole("button", { name: "Remove…" }));

    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("Remove 1 leftover item of Example Notes?");
    expect(within(dialog).getAllByText(/./, { selector: "p" }).map((p) => p.textContent)).toEqual([
      "1 leftover item will be deleted permanently, not moved to the Trash. Make sure the app is closed. Anything you have no permission to delete is skipped and listed afterwards. Files marked read-only are left as they are, even where you could delete them.",
    ]);
    await user.click(within(dialog).getByRole("button", { name: "Remove permanently" }));
    await waitFor(() => expect(toasts.success).toHaveBeenCalledWith("Removed 1 leftover item of Example Notes · freed 303 KB"));
  });

  it.each([
    [
      "deb\\gimp",
      "Remove the package",
      "The system will ask for the administrator password, then remove the package gimp. A package that other installed software needs cannot be removed this way.",
    ],
    [
      "flatpak-system\\org.gimp.GIMP",
      "Remove the Flatpak app",
      "Flatpak will remove the app for every user of this computer; the system may ask for the administrator password.",
    ],
    [
      "flatpak-user\\org.gimp.GIMP",
      "Remove the Flatpak app",
      "Flatpak will remove the app from your own installation; no password is needed.",
    ],
  ])("says what removing %s really does", async (id, label, note) => {
    useViewStore.setState({ info: { ...INFO, platform: "linux" } });
    const linuxApp = app({ id, name: "GIMP" });
    const { user } = await choose("GIMP", { list_apps: () => [linuxApp] });
    expect(tick(label).checked).toBe(true);
    await user.click(screen.getByRole("button", { name: "Uninstall…" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getAllByText(/./, { selector: "p" }).map((p) => p.textContent)[0]).toBe(note);
    expect(dialog.textContent).not.toContain("uninstaller will open");
  });

  it("shows the leftovers a refresh finds in the open panel", async () => {
    let leftovers = EDITOR.leftovers;
    const { user } = await choose("Editor", { list_apps: () => [{ ...EDITOR, leftovers }, BARE] });
    expect(tick("Remove C:\\Users\\me\\AppData\\Local\\Editor")).toBeTruthy();
    leftovers = [EDITOR.leftovers[0], { path: "C:\\Users\\me\\Editor.log", bytes: 1024, isDir: false }];
    await user.click(screen.getByRole("button", { name: "Refresh" }));
    expect(await screen.findByRole("checkbox", { name: "Remove C:\\Users\\me\\Editor.log" })).toBeTruthy();
    expect(screen.queryByRole("checkbox", { name: "Remove C:\\Users\\me\\AppData\\Local\\Editor" })).toBeNull();
  });

  it("says a refused removal in the app's panel, beside its button, until dismissed, and keeps the ticks", async () => {
    useViewStore.setState({ info: { ...INFO, platform: "macos" } });
    const toasts = spyToasts();
    const refusal = "could not start the uninstaller: the program flatpak was not found";
    const { user } = await choose("Bare", {
      uninstall_app: () => {
        throw refusal;
      },
    });
    await user.click(screen.getByRole("button", { name: "Uninstall…" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog.textContent).toContain("Nothing else will be deleted permanently, not moved to the Trash.");
    await user.click(within(dialog).getByRole("button", { name: "Remove permanently" }));

    const alert = await screen.findByRole("alert");
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(toasts.danger).not.toHaveBeenCalled();
    // In the panel of the app, in words first, the system's text on its own line.
    const panel = screen.getByRole("heading", { name: "Bare" }).parentElement!;
    expect(panel.contains(alert)).toBe(true);
    expect(alert.textContent).toMatch(new RegExp(`^Bare was not removed: .*System message: ${refusal}Dismiss$`));
    expect(tick("Run the app's own uninstaller").checked).toBe(true);

    // Refused again, it is said again; Dismiss takes it away, focus going to the button.
    await user.click(screen.getByRole("button", { name: "Uninstall…" }));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Remove permanently" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    const again = await screen.findByRole("alert");
    await user.click(within(again).getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Uninstall…" }));

    // Another app's panel starts without it.
    await user.click(screen.getByRole("button", { name: "Uninstall…" }));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Remove permanently" }));
    await screen.findByRole("alert");
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    await user.click(appRow("Editor"));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
