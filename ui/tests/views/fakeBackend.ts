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

/**
 * Spies on the toast queue; each records the titles shown. How long a notice stays is the
 * notice area's own test.
 */
export function spyToasts() {
  const heard = (kind: "success" | "warning" | "danger") => {
    const titles = vi.fn<(title: unknown) => void>();
    vi.spyOn(toast, kind).mockImplementation((title) => {
      titles(title);
      return "";
    });
    return titles;
  };
  return { success: heard("success"), warning: heard("warning"), danger: heard("danger") };
}
