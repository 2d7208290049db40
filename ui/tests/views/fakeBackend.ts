import { toast } from "@heroui/react";
import { vi } from "vitest";
import { installFakeBridge } from "../support";

type Handler = (args: Record<string, unknown>) => unknown;

/**
 * A host bridge answering the listed commands (anything else answers null), with the calls it
 * received by command name. A handler may return a promise, or throw to reject with that value.
 */
export function fakeBackend(handlers: Record<string, Handler>) {
  const bridge = installFakeBridge((cmd, args) => {
    const handler = handlers[cmd];
    return handler ? handler(args as Record<string, unknown>) : null;
  });
  const invoke = bridge.invoke as unknown as { mock: { calls: [string, unknown][] } };
  return {
    bridge,
    /** The argument objects (as sent, serialised) of every call of one command. */
    calls: (cmd: string) =>
      invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => JSON.parse(JSON.stringify(args))),
  };
}

/** Spies on the toast queue; each list holds the titles shown. */
export function spyToasts() {
  return {
    success: vi.spyOn(toast, "success").mockImplementation(() => ""),
    warning: vi.spyOn(toast, "warning").mockImplementation(() => ""),
    danger: vi.spyOn(toast, "danger").mockImplementation(() => ""),
  };
}
