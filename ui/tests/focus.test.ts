import { waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { returnFocus } from "../src/lib/focus";

afterEach(() => {
  document.body.innerHTML = "";
});

describe("returnFocus", () => {
  it("waits until the closing dialog has gone and the target is drawn, then focuses it", async () => {
    document.body.innerHTML = '<div data-exiting="true"><button>Delete permanently</button></div><ul></ul>';
    const target = () => document.querySelector<HTMLElement>("li button");
    returnFocus(target);
    document.querySelector("ul")!.innerHTML = "<li><button>Delete next</button></li>";
    document.querySelector("[data-exiting]")!.remove();
    await waitFor(() => expect(document.activeElement).toBe(target()));
  });

  it("gives way to a dialog that stays open over the target, so the dialog keeps its keys", async () => {
    document.body.innerHTML =
      '<div inert><div role="tree" tabindex="0"></div></div><section data-slot="modal-dialog" tabindex="-1"></section>';
    returnFocus(() => document.querySelector<HTMLElement>('[role="tree"]'));
    await waitFor(() => expect(document.activeElement).toBe(document.querySelector("section")));
  });

  it("takes focus back from the first control of the target's own dialog, where a closed confirmation left it", async () => {
    document.body.innerHTML =
      '<section data-slot="modal-dialog"><button>Close</button><ul><li><button>Delete next</button></li></ul></section><button>Outside</button>';
    const [close, next] = document.querySelectorAll<HTMLElement>("section button");
    close.focus();
    returnFocus(() => next);
    await waitFor(() => expect(document.activeElement).toBe(next));
  });

  it("leaves focus the user put outside the target's dialog", async () => {
    document.body.innerHTML =
      '<section data-slot="modal-dialog"><button>Delete next</button></section><button>Outside</button>';
    const outside = document.querySelector<HTMLElement>("body > button")!;
    outside.focus();
    returnFocus(() => document.querySelector<HTMLElement>("section button"));
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    expect(document.activeElement).toBe(outside);
  });
});
