import { useEffect, useState } from "react";

/**
 * False until the first frame after mount has been drawn, then true. A screen that replaces
 * another draws its frame at once with this false and adds its heavy parts in the next frame:
 * under software painting the first frame of a full screen otherwise waits for all of them.
 */
export function useAfterFirstFrame(): boolean {
  const [drawn, setDrawn] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    // An animation frame callback runs before that frame is painted; a task queued from it runs
    // after.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setDrawn(true), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, []);
  return drawn;
}
