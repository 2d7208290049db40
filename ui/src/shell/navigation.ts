import { CopyIcon, DiskIcon, HistoryIcon, TrashIcon, type Icon } from "../components/icons";
import type { ViewId } from "../stores/viewStore";

export interface NavEntry {
  id: ViewId;
  label: string;
  icon: Icon;
}

/** The sidebar's main entries, in order; Settings sits apart at the foot. */
export const NAV_ITEMS: readonly NavEntry[] = [
  { id: "scan", label: "Disk Usage", icon: DiskIcon },
  { id: "history", label: "Scan History", icon: HistoryIcon },
  { id: "duplicates", label: "Duplicates", icon: CopyIcon },
  { id: "uninstall", label: "Uninstaller", icon: TrashIcon },
];
