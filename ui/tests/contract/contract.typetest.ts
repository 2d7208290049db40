// Compile-time checks of the derived contract types (run by the type check).
import type { DeleteProgress, DupeProgress, NodeView, ScanProgress, ScanSummary } from "../../src/bridge/types";
import type { Answers, Channels } from "./contract";

type Equal<A, B> = (<T>() => T extends A ? 1 : 2) extends <T>() => T extends B ? 1 : 2 ? true : false;
const expectTrue = <T extends true>() => undefined as unknown as T;

export const checks = [
  expectTrue<Equal<Answers["delete_scan_record"], null>>(),
  expectTrue<Equal<Answers["get_summary"], ScanSummary | null>>(),
  expectTrue<Equal<Answers["get_node"], NodeView>>(),
  expectTrue<Equal<Channels, { start_scan: ScanProgress[]; delete_safe: DeleteProgress[]; find_dupes: DupeProgress[] }>>(),
];
