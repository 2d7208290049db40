import { useSyncExternalStore } from "react";

export type SetState<S> = (partial: Partial<S> | ((state: S) => Partial<S>)) => void;
export type GetState<S> = () => S;
type Listener<S> = (state: S, previous: S) => void;

export interface StoreHook<S> {
  (): S;
  <U>(selector: (state: S) => U): U;
  getState: GetState<S>;
  setState: SetState<S>;
  subscribe(listener: Listener<S>): () => void;
}

/**
 * A minimal external store: `set` merges shallowly into a new state object, subscribers hear
 * every change, and the hook re-renders a component only when its selected value changes.
 * Selectors must return values held in the state (or primitives), not fresh objects.
 */
export function createStore<S extends object>(init: (set: SetState<S>, get: GetState<S>) => S): StoreHook<S> {
  const listeners = new Set<Listener<S>>();
  let state: S;

  const getState: GetState<S> = () => state;
  const setState: SetState<S> = (partial) => {
    const patch = typeof partial === "function" ? partial(state) : partial;
    if (Object.is(patch, state)) return;
    const previous = state;
    state = Object.assign({}, state, patch);
    for (const listener of listeners) listener(state, previous);
  };
  const subscribe = (listener: Listener<S>) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };

  state = init(setState, getState);

  const identity = (s: S) => s as unknown;
  function useStore<U>(selector?: (state: S) => U): U | S {
    const select = (selector ?? identity) as (s: S) => U;
    return useSyncExternalStore(subscribe, () => select(state), () => select(state));
  }

  return Object.assign(useStore as StoreHook<S>, { getState, setState, subscribe });
}
