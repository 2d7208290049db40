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
});
