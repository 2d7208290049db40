import { useEffect, useRef } from "react";
import { api } from "../bridge/api";
import type { AppInfo } from "../bridge/types";
import { setSizePlatform } from "../lib/format";
import { useViewStore } from "../stores/viewStore";

function applyAppInfo(info: AppInfo): void {
  // The size base first, so whatever re-renders on the new info formats in that base.
  setSizePlatform(info.platform);
  document.documentElement.setAttribute("data-material", info.material);
  document.documentElement.setAttribute("data-platform", info.platform);
  useViewStore.getState().setInfo(info);
}

function askAppInfo(): Promise<void> {
  return api.appInfo().then(applyAppInfo, () => {
    // Without app_info the page keeps its defaults; nothing to tell the user.
  });
}

let early: Promise<void> | null = null;

/**
 * Sends app_info while the interface's code is still loading; the promise settles with the
 * answer (or without one), never rejects. The App's first mount takes this request as its own.
 */
export function askAppInfoEarly(): Promise<void> {
  early = askAppInfo();
  return early;
}

/** Asks for the AppInfo once per mount, unless the page's entry already did for this one. */
export function useAppInfo(): void {
  const asked = useRef(false);
  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    if (early !== null) {
      early = null;
      return;
    }
    void askAppInfo();
  }, []);
}
