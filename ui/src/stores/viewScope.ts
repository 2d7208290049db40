import { createStore, type GetState, type SetState, type StoreHook } from "./createStore";

/**
 * A store that belongs to one showing of a view: once `close` is called (the view left), late
 * answers neither change it nor show messages.
 */
export type ViewStore<S> = StoreHook<S> & { close(): void };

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
  return Object.assign(store, {
    close() {
      open = false;
    },
  });
}
