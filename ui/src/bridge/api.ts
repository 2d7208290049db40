import { createChannel, invoke } from "./ipc";
import type {
  AppInfo,
  ChildrenPage,
  DeleteOutcome,
  DeleteProgress,
  DeleteReport,
  DupSelection,
  DupeDeleteOutcome,
  DupeProgress,
  DupeResult,
  FileEntry,
  InstalledApp,
  NodeView,
  Rating,
  ScanComparison,
  ScanProgress,
  ScanAnswer,
  ScanRecord,
  ScanSummary,
  SortDir,
  SortKey,
} from "./types";

type Progress<T> = (message: T) => void;

// One method per back-end command; argument objects keep the command's key order. No method
// retries, caches or post-processes: the promise is the bridge's own.
export const api = {
  appInfo: () => invoke<AppInfo>("app_info"),
  pickFolder: () => invoke<string | null>("pick_folder"),
  startScan: (root: string, onProgress?: Progress<ScanProgress>) =>
    invoke<ScanAnswer>("start_scan", { root, onProgress: createChannel(onProgress) }),
  cancelJob: () => invoke<null>("cancel_job"),
  getSummary: () => invoke<ScanSummary | null>("get_summary"),
  getChildren: (id: number, sort: SortKey, dir: SortDir, offset = 0, limit = 2000) =>
    invoke<ChildrenPage>("get_children", { id, sort, dir, offset, limit }),
  getNode: (id: number) => invoke<NodeView>("get_node", { id }),
  getAncestors: (id: number) => invoke<number[]>("get_ancestors", { id }),
  setMark: (id: number, rating: Rating | null) => invoke<ScanSummary>("set_mark", { id, rating }),
  listFiles: (id: number) => invoke<FileEntry[]>("list_files", { id }),
  deleteSafe: (ids: number[], onProgress?: Progress<DeleteProgress>) =>
    invoke<DeleteOutcome>("delete_safe", { ids, onProgress: createChannel(onProgress) }),
  deleteFile: (id: number, name: string, confirm: string | null) =>
    invoke<DeleteOutcome>("delete_file", { id, name, confirm }),
  reveal: (id: number, file: string | null = null) => invoke<null>("reveal", { id, file }),
  listScans: () => invoke<ScanRecord[]>("list_scans"),
  compareScans: (a: number, b: number) => invoke<ScanComparison | null>("compare_scans", { a, b }),
  deleteScanRecord: (id: number) => invoke<null>("delete_scan_record", { id }),
  findDupes: (root: string, minBytes: number, onProgress?: Progress<DupeProgress>) =>
    invoke<DupeResult>("find_dupes", { root, minBytes, onProgress: createChannel(onProgress) }),
  deleteDupes: (resultId: number, selections: DupSelection[]) =>
    invoke<DupeDeleteOutcome>("delete_dupes", { selections, resultId }),
  listApps: () => invoke<InstalledApp[]>("list_apps"),
  uninstallApp: (listId: number, id: string, removeApp: boolean, leftovers: string[]) =>
    invoke<DeleteReport>("uninstall_app", { id, removeApp, leftovers, listId }),
};

export type Api = typeof api;
