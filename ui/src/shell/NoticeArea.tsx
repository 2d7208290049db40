import { Toast, toast } from "@heroui/react";
import { useEffect, useState } from "react";
import { UNSAFE_PortalProvider } from "react-aria";
import { focusHome } from "../lib/focus";

/** A notice on its way out (closed, playing its exit). */
const LEAVING = '[data-exiting="true"]';
const CLOSE_BUTTON = '[data-slot="toast-close"]';

/** Drawn, enabled, and not in a layer that is inert or on its way out. */
function canTakeFocus(el: HTMLElement): boolean {
  return el.isConnected && el.getClientRects().length > 0 && !el.matches(":disabled") && el.closest(`[inert], ${LEAVING}`) === null;
}

/**
 * Keeps focus off the page while notices close under it: when the notice that holds focus goes
 * (its close button pressed, or Escape closing them all), focus moves on at once to the close
 * button of a notice that stays, else back to where the user was before going to the notices,
 * else to the view's home. Returns the function that stops it.
 */
function keepFocusAsNoticesClose(area: HTMLElement): () => void {
  let before: HTMLElement | null = null;
  let inNotices = false;
  const noteWhere = (event: FocusEvent) => {
    const at = event.target;
    inNotices = at instanceof Node && area.contains(at);
    if (!inNotices && at instanceof HTMLElement && at !== document.body) before = at;
  };
  const rescue = () => {
    const active = document.activeElement;
    const lost = active === null || active === document.body;
    const leaving = active instanceof HTMLElement && area.contains(active) && active.closest(LEAVING) !== null;
    if (!leaving && !(lost && inNotices)) return;
    const staying = [...area.querySelectorAll<HTMLElement>(CLOSE_BUTTON)].find((b) => b.closest(LEAVING) === null);
    const back = before !== null && canTakeFocus(before) ? before : null;
    (staying ?? back ?? focusHome())?.focus();
  };
  document.addEventListener("focusin", noteWhere);
  const observer = new MutationObserver(rescue);
  observer.observe(area, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-exiting"] });
  return () => {
    document.removeEventListener("focusin", noteWhere);
    observer.disconnect();
  };
}

/**
 * The notices (toasts) of the page, in a place of their own below the view: the view gives up
 * the height they take while they show, so a notice never lies over a control, at any window
 * size (`notices` in the styles lays them out in the flow). Escape dismisses them, unless a
 * dialog, menu or other layer takes the key for itself.
 *
 * The area stays in the accessibility tree while a dialog makes the rest of the page inert,
 * as the notices themselves do (the toasts' top layer), so a notice shown then is still read out.
 */
export function NoticeArea() {
  const [area, setArea] = useState<HTMLDivElement | null>(null);
  useEffect(() => {
    const dismiss = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      for (const { key } of toast.getQueue().visibleToasts) toast.close(key);
    };
    document.addEventListener("keydown", dismiss);
    return () => document.removeEventListener("keydown", dismiss);
  }, []);
  useEffect(() => (area ? keepFocusAsNoticesClose(area) : undefined), [area]);
  return (
    <div ref={setArea} className="notices shrink-0 px-5" data-react-aria-top-layer="true">
      {area && (
        <UNSAFE_PortalProvider getContainer={() => area}>
          <Toast.Provider placement="bottom end" />
        </UNSAFE_PortalProvider>
      )}
    </div>
  );
}
