import type { InstalledApp, Platform } from "../../bridge/types";
import { countOf, formatSize } from "../../lib/format";

/** The apps whose name, publisher or bundle id contains the query, ignoring case, in list order. */
export function filterApps(apps: InstalledApp[], query: string): InstalledApp[] {
  const needle = query.toLowerCase();
  return apps.filter((app) => `${app.name} ${app.publisher ?? ""} ${app.bundleId ?? ""}`.toLowerCase().includes(needle));
}

export function leftoverBytes(app: InstalledApp): number {
  return app.leftovers.reduce((sum, leftover) => sum + leftover.bytes, 0);
}

/** The second line of an app row: version and publisher, whichever are known. */
export function appDetails(app: InstalledApp): string {
  return [app.version, app.publisher].filter((part) => part).join(" · ");
}

export const byUninstaller = (app: InstalledApp) => app.method === "vendorUninstaller";

/**
 * Bytes a removal frees, about: the app itself when it is ticked (the package's or bundle's
 * size, whoever removes it) and the ticked leftovers.
 */
export function freesAbout(app: InstalledApp, removeApp: boolean, ticked: ReadonlySet<string>): number {
  const appBytes = removeApp ? app.bytes : 0;
  return app.leftovers.reduce((sum, leftover) => sum + (ticked.has(leftover.path) ? leftover.bytes : 0), appBytes);
}

/** What a removal takes, as a heading names it: the app, or only leftovers of it. */
function removalObject(app: InstalledApp, removeApp: boolean, leftovers: number): string {
  return removeApp ? app.name : `${countOf(leftovers, "leftover item")} of ${app.name}`;
}

/** The confirmation's heading: it names the app only when the app is ticked. */
export function removalHeading(app: InstalledApp, removeApp: boolean, leftovers: number): string {
  return `Remove ${removalObject(app, removeApp, leftovers)}?`;
}

/**
 * The toast after a removal without failures: what was removed and the space freed. An app
 * removed by the package tools frees about its listed size, which the report does not count.
 */
export function removedText(app: InstalledApp, removeApp: boolean, leftovers: number, bytesFreed: number): string {
  const removed = `Removed ${removalObject(app, removeApp, leftovers)}`;
  if (removeApp && byUninstaller(app) && app.bytes > 0) return `${removed} · freed about ${formatSize(app.bytes + bytesFreed)}`;
  return `${removed} · freed ${formatSize(bytesFreed)}`;
}

/** What a removal passes over, as this system deletes: Windows cannot delete what is in use. */
export function skippedNote(platform: Platform | null | undefined): string {
  return platform === "windows"
    ? "Anything in use or locked is skipped and listed afterwards."
    : "Anything you have no permission to delete is skipped and listed afterwards.";
}

/** What the confirmation's sentence says will be deleted, before " will be deleted". */
export function removalOpening(app: InstalledApp, removeApp: boolean, leftovers: number): string {
  const items = countOf(leftovers, "leftover item");
  if (removeApp && !byUninstaller(app)) return leftovers > 0 ? `The app and ${items}` : "The app";
  if (removeApp) return leftovers > 0 ? items : "Nothing else";
  return items;
}

/** How an app is removed, told by the start of its id: a Debian package, a Flatpak app, or its own uninstaller. */
type RemovalKind = "deb" | "flatpakSystem" | "flatpakUser" | "own";
const ID_KINDS: [string, RemovalKind][] = [
  ["deb\\", "deb"],
  ["flatpak-system\\", "flatpakSystem"],
  ["flatpak-user\\", "flatpakUser"],
];

function removalKind(app: InstalledApp): { kind: RemovalKind; name: string } {
  for (const [prefix, kind] of ID_KINDS) if (app.id.startsWith(prefix)) return { kind, name: app.id.slice(prefix.length) };
  return { kind: "own", name: app.id };
}

/** The label of the tick that removes the app through its uninstaller. */
export function uninstallerLabel(app: InstalledApp): string {
  const { kind } = removalKind(app);
  if (kind === "deb") return "Remove the package";
  if (kind === "own") return "Run the app's own uninstaller";
  return "Remove the Flatpak app";
}

/** What happens when the uninstaller runs, as the system does it, said before the user confirms. */
export function uninstallerNote(app: InstalledApp): string {
  const { kind, name } = removalKind(app);
  switch (kind) {
    case "deb":
      return `The system will ask for the administrator password, then remove the package ${name}. A package that other installed software needs cannot be removed this way.`;
    case "flatpakSystem":
      return "Flatpak will remove the app for every user of this computer; the system may ask for the administrator password.";
    case "flatpakUser":
      return "Flatpak will remove the app from your own installation; no password is needed.";
    case "own":
      return "The app's own uninstaller will open. Follow its steps; it may ask for permission.";
  }
}
