import type { InstalledApp } from "../../bridge/types";
import { countOf } from "../../lib/format";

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
 * Bytes a removal frees for sure: the ticked leftovers, plus the app itself when it is deleted
 * as a bundle (an uninstaller's own work is not counted).
 */
export function freesAbout(app: InstalledApp, removeApp: boolean, ticked: ReadonlySet<string>): number {
  const appBytes = removeApp && !byUninstaller(app) ? app.bytes : 0;
  return app.leftovers.reduce((sum, leftover) => sum + (ticked.has(leftover.path) ? leftover.bytes : 0), appBytes);
}

/** What the confirmation's sentence says will be deleted, before " will be deleted". */
export function removalOpening(app: InstalledApp, removeApp: boolean, leftovers: number): string {
  const items = countOf(leftovers, "leftover item");
  if (removeApp && !byUninstaller(app)) return leftovers > 0 ? `The app and ${items}` : "The app";
  if (removeApp) return leftovers > 0 ? items : "Nothing else";
  return items;
}
