// What each back-end command answers and each progress channel carries, as the interface
// declares it: derived from `api` itself, so a command or field changed there changes these.
import type { Api } from "../../src/bridge/api";

/** "deleteScanRecord" → "delete_scan_record": the command behind each `api` method. */
type CommandName<S extends string> = S extends `${infer Head}${infer Tail}`
  ? `${Head extends Lowercase<Head> ? Head : `_${Lowercase<Head>}`}${CommandName<Tail>}`
  : S;

/** The message type of a method's progress callback, if it takes one. */
type ProgressOf<F> = F extends (...args: infer A) => unknown
  ? NonNullable<A[number]> extends infer P
    ? P extends (message: infer M) => void
      ? M
      : never
    : never
  : never;

export type Answers = { [K in keyof Api as CommandName<K>]: Awaited<ReturnType<Api[K]>> };

export type Channels = {
  [K in keyof Api as [ProgressOf<Api[K]>] extends [never] ? never : CommandName<K>]: ProgressOf<Api[K]>[];
};

export interface Contract {
  commands: Answers;
  channels: Channels;
}
