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
  askAppInfoEarly();
  const { App } = await import("./App");
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

void start();
