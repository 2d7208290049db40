import type { ComponentType } from "react";
import type { ViewId } from "../stores/viewStore";
import { DiskUsageView } from "./diskUsage/DiskUsageView";
import { DuplicatesView } from "./duplicates/DuplicatesView";
import { HistoryView } from "./history/HistoryView";
import { SettingsView } from "./settings/SettingsView";
import { UninstallerView } from "./uninstall/UninstallerView";

/** The one component mounted for each view id; leaving a view unmounts it with its local state. */
export const VIEWS: Record<ViewId, ComponentType> = {
  scan: DiskUsageView,
  history: HistoryView,
  duplicates: DuplicatesView,
  uninstall: UninstallerView,
  settings: SettingsView,
};
