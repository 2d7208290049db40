import { useRef } from "react";

/**
 * The value, or while it is null the last value that was not: a dialog that is closing keeps
 * drawing its content during its exit animation after its owner has dropped the record.
 */
export function useHeldValue<T>(value: T | null): T | null {
  const held = useRef(value);
  if (value !== null) held.current = value;
  return value ?? held.current;
}
