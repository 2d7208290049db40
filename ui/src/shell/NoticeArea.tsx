import { Toast, toast } from "@heroui/react";
import { useEffect, useState } from "react";
import { UNSAFE_PortalProvider } from "react-aria";
import { keepFocusAsNoticesClose, topDialog } from "../lib/focus";

/**
 * The notices (toasts) of the page, in a place of their own below the view: the view gives up
 * the height they take while they show, so a notice never lies over a control, at any window
 * size (`notices` in the styles lays them out in the flow). Escape dismisses them, unless a
 * dialog is open or a menu or other layer takes the key for itself. Focus as they close follows
 * `keepFocusAsNoticesClose`.
 *
 * The area stays in the accessibility tree while a dialog makes the rest of the page inert,
 * as the notices themselves do (the toasts' top layer), so a notice shown then is still read out.
 */
export function NoticeArea() {
  const [area, setArea] = useState<HTMLDivElement | null>(null);
  useEffect(() => {
    // An open dialog is the top layer: Escape is its key, whether it closes on it or not.
    const dismiss = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || topDialog() !== null) return;
      toast.clear();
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
