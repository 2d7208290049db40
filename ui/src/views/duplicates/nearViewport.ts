import { useEffect, useState, type RefObject } from "react";

type Listener = (near: boolean, height: number) => void;

/**
 * Tells the cards of one scrolling list whether they are within `margin` of its visible part,
 * through a single IntersectionObserver. Cards may register before the list element is known.
 */
export class NearWatcher {
  readonly #margin: string;
  readonly #listeners = new Map<Element, Listener>();
  #observer: IntersectionObserver | null = null;
  #root: Element | null = null;

  constructor(margin: string) {
    this.#margin = margin;
  }

  /** Without IntersectionObserver nothing can be told apart, so every card is drawn. */
  static get supported(): boolean {
    return typeof IntersectionObserver !== "undefined";
  }

  /** Sets (or, with null, drops) the scrolling element the distances are measured against. */
  readonly attach = (root: Element | null): void => {
    this.#observer?.disconnect();
    this.#observer = null;
    this.#root = root;
    if (!root || !NearWatcher.supported) return;
    this.#observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) this.#listeners.get(entry.target)?.(entry.isIntersecting, entry.boundingClientRect.height);
      },
      { root, rootMargin: this.#margin },
    );
    for (const element of this.#listeners.keys()) this.#observer.observe(element);
  };

  /**
   * Makes the watched child of the list that holds `target`, and `reach` children on either side
   * of it, near at once. Keys pressed quickly (Tab held down) move the focus faster than the
   * observer reports, and a checkbox that is not drawn yet cannot take the focus.
   */
  bringNear(target: Node, reach: number): void {
    let child: Node | null = target;
    while (child && child.parentNode !== this.#root) child = child.parentNode;
    if (!(child instanceof Element)) return;
    this.#listeners.get(child)?.(true, 0);
    for (let i = 0, next = child.nextElementSibling; next && i < reach; i += 1, next = next.nextElementSibling)
      this.#listeners.get(next)?.(true, 0);
    for (let i = 0, prev = child.previousElementSibling; prev && i < reach; i += 1, prev = prev.previousElementSibling)
      this.#listeners.get(prev)?.(true, 0);
  }

  watch(element: Element, listener: Listener): () => void {
    this.#listeners.set(element, listener);
    this.#observer?.observe(element);
    return () => {
      this.#listeners.delete(element);
      this.#observer?.unobserve(element);
    };
  }
}

/**
 * Whether the element is near the visible part of its list, and the height it had when it last
 * went out of reach (null until then). `initial` is the answer before the first observation.
 * An element holding the keyboard focus stays near, so that moving away never drops the focus.
 */
export function useNearViewport(
  ref: RefObject<Element | null>,
  watcher: NearWatcher,
  initial: boolean,
): { near: boolean; height: number | null } {
  const [state, setState] = useState(() => ({ near: initial || !NearWatcher.supported, height: null as number | null }));
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    return watcher.watch(element, (near, height) => {
      if (near) setState((s) => (s.near ? s : { ...s, near: true }));
      else if (!element.contains(document.activeElement)) setState((s) => (s.near ? { near: false, height } : s));
    });
  }, [ref, watcher]);
  return state;
}
