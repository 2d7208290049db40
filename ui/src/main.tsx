import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { hasHostBridge } from "./bridge/host";
import { askAppInfoEarly } from "./shell/appInfo";
import "./styles.css";

async function start(): Promise<void> {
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
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

void start();
