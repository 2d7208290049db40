// The object the window shell defines in every page before the page's scripts run. Outside the
// shell the development mock back end installs the same shape.

export const HOST_BRIDGE = "__HALVEX__";
export const EVENT_INTERNALS = "__HALVEX_EVENT_PLUGIN_INTERNALS__";

export type Callback = (payload: unknown) => void;

export interface HostBridge {
  invoke(cmd: string, args?: unknown, options?: unknown): Promise<unknown>;
  transformCallback(fn: Callback, once?: boolean): number;
  unregisterCallback(id: number): void;
  runCallback(id: number, payload: unknown): void;
  callbacks: Map<number, Callback>;
  metadata: {
    currentWindow: { label: string };
    currentWebview: { windowLabel: string; label: string };
  };
}

export interface EventPluginInternals {
  unregisterListener(event: string, eventId: number): void;
}

declare global {
  interface Window {
    [HOST_BRIDGE]?: HostBridge;
    [EVENT_INTERNALS]?: EventPluginInternals;
  }
}

export function hasHostBridge(): boolean {
  return window[HOST_BRIDGE] !== undefined;
}

/** The bridge, or an error naming what is missing; callers decide whether that matters. */
export function hostBridge(): HostBridge {
  const bridge = window[HOST_BRIDGE];
  if (!bridge) throw new Error(`host bridge window.${HOST_BRIDGE} is missing`);
  return bridge;
}
