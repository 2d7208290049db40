import type { AppInfo } from "../bridge/types";
import { createStore } from "./createStore";

export type ViewId = "scan" | "history" | "duplicates" | "uninstall" | "settings";

interface ViewState {
  view: ViewId;
  info: AppInfo | null;
  setView(view: ViewId): void;
  setInfo(info: AppInfo): void;
}

export const useViewStore = createStore<ViewState>((set) => ({
  view: "scan",
  info: null,
  setView: (view) => set({ view }),
  setInfo: (info) => set({ info }),
}));
