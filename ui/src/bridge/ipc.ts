import { hostBridge } from "./host";

/** Calls one back-end command; the promise settles with its answer or its rejection value. */
export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  let bridge;
  try {
    bridge = hostBridge();
  } catch (e) {
    return Promise.reject(e);
  }
  return bridge.invoke(command, args) as Promise<T>;
}

type Delivery = { index: number; message?: unknown; end?: unknown };

/**
 * A progress channel for one call. The shell may hand deliveries over in any order; the
 * channel restores the order by index and unregisters itself once the end notice has been
 * reached in order.
 */
export class Channel<T> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};
  #nextIndex = 0;
  #pending = new Map<number, T>();
  #endIndex: number | undefined;

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage;
    this.id = hostBridge().transformCallback((payload) => this.#receive(payload as Delivery), false);
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }

  #receive(delivery: Delivery): void {
    if ("end" in delivery) {
      if (delivery.index === this.#nextIndex) this.#unregister();
      else this.#endIndex = delivery.index;
      return;
    }
    if (delivery.index !== this.#nextIndex) {
      this.#pending.set(delivery.index, delivery.message as T);
      return;
    }
    this.#handOver(delivery.message as T);
    while (this.#pending.has(this.#nextIndex)) {
      const message = this.#pending.get(this.#nextIndex) as T;
      this.#pending.delete(this.#nextIndex);
      this.#handOver(message);
    }
    if (this.#nextIndex === this.#endIndex) this.#unregister();
  }

  #handOver(message: T): void {
    this.#nextIndex += 1;
    try {
      this.onmessage(message);
    } catch (error) {
      // Keep delivering; the page's uncaught-error reporting still sees the fault.
      queueMicrotask(() => {
        throw error;
      });
    }
  }

  #unregister(): void {
    hostBridge().unregisterCallback(this.id);
  }
}

export function createChannel<T>(handler?: (message: T) => void): Channel<T> {
  return new Channel<T>(handler);
}

/** The text a view shows for a rejected call. */
export function errorText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}
