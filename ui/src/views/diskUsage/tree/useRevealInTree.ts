import { useCallback } from "react";
import { useScanStore } from "../../../stores/scanStore";

/** Dispatched on `document` with a folder id once that folder's row should be scrolled into view. */
export const SCROLL_TO_EVENT = "halvex:scroll-to";

/**
 * Opens every folder between the scanned folder and the given one, focuses its row and asks
 * the tree to scroll to it. A failure to find the way there changes nothing.
 */
export async function revealInTree(id: number): Promise<void> {
  if (await useScanStore.getState().revealInTree(id)) {
    document.dispatchEvent(new CustomEvent<number>(SCROLL_TO_EVENT, { detail: id }));
  }
}

export function useRevealInTree(): (id: number) => Promise<void> {
  return useCallback((id: number) => revealInTree(id), []);
}
