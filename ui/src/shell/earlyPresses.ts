/**
 * The page's HTML draws the start screen before the interface's code has loaded, and its
 * buttons do nothing by themselves. This keeps the last button pressed there and, once the
 * interface has drawn its own screen, presses the button of the same name on it.
 */
export function holdEarlyPresses(root: HTMLElement): () => void {
  let pressed: string | null = null;
  const onClick = (event: MouseEvent) => {
    const button = event.target instanceof Element ? event.target.closest("button") : null;
    if (button) pressed = button.textContent;
  };
  root.addEventListener("click", onClick);
  return () => {
    root.removeEventListener("click", onClick);
    if (pressed === null) return;
    [...root.querySelectorAll("button")].find((b) => b.textContent === pressed)?.click();
  };
}
