import { useEffect, useState } from "react";
import { createStore, type GetState, type SetState, type StoreHook } from "./createStore";

/**
 * A store that belongs to one showing of a view: while detached (the view left), late answers
 * neither change it nor show messages. `attach` returns the detach, to be an effect's cleanup
 * (a strict-mode remount attaches again).
 */
export type ViewStore<S> = StoreHook<S> & { attach(): () => void; close(): void };

export function createViewStore<S extends object>(
  init: (set: SetState<S>, get: GetState<S>, isOpen: () => boolean) => S,
): ViewStore<S> {
  let open = true;
  const isOpen = () => open;
  const store = createStore<S>((set, get) =>
    init(
      (partial) => {
        if (open) set(partial);
      },
      get,
      isOpen,
    ),
  );
  const close = () => {
    open = false;
  };
  return Object.assign(store, {
    attach() {
      open = true;
      return close;
    },
    close,
  });
}

/**
 * The store of one showing of a view: made on mount, attached while shown, with `onShow` run
 * each time it is shown (a first load, say).
 */
export function useViewScopedStore<T extends Pick<ViewStore<object>, "attach">>(create: () => T, onShow?: (store: T) => void): T {
  const [store] = useState(create);
  const [shown] = useState(() => onShow);
  useEffect(() => {
    const detach = store.attach();
    shown?.(store);
    return detach;
  }, [store, shown]);
  return store;
}
