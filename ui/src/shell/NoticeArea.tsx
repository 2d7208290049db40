import { Toast, toast } from "@heroui/react";
import { useEffect, useState } from "react";
import { UNSAFE_PortalProvider } from "react-aria";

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
