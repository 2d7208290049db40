import { holdEarlyPresses } from "./shell/earlyPresses";
import "./styles.css";

// The page's HTML already draws the start screen. The interface's code (React and all) is
// loaded and run only once the web view has painted that screen, so the first paint waits for
// none of it; a press on the screen meanwhile is kept and repeated on the interface's own.
const root = document.getElementById("root")!;
const pressAgain = holdEarlyPresses(root);
const load = () => void import("./boot").then(({ start }) => start(root, pressAgain));
// A frame's callbacks run just before it is painted; a task queued from one runs after. A page
// that is not shown paints nothing to wait for.
if (document.visibilityState === "visible") requestAnimationFrame(() => setTimeout(load, 0));
else load();
