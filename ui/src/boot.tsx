import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { hasHostBridge } from "./bridge/host";
import { askAppInfoEarly } from "./shell/appInfo";

/** Loads the interface and draws it in place of the page's HTML start screen; `pressAgain`
 * then repeats on it a press made on that screen in the meantime. */
export async function start(root: HTMLElement, pressAgain: () => void): Promise<void> {
  // Outside the program's window there is no host bridge: a sample back end stands in for it.
  if (!hasHostBridge()) {
    const { installMockBackend } = await import("./mock/mockBackend");
    installMockBackend();
  }
  const infoAnswered = askAppInfoEarly();
  const { App } = await import("./App");
  // The page's HTML shows the start screen as it looks with the app info in: the first render
  // waits for the answer, so that it draws that same screen rather than a step before it.
  await infoAnswered;
  // Drawn at once, so that a press on the page's own screen goes to the interface's.
  flushSync(() =>
    createRoot(root).render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
  pressAgain();
}
