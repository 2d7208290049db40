import { waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { returnFocus } from "../src/lib/focus";

afterEach(() => {
  document.body.innerHTML = "";
});

/** The confirmation on top as focus is sent back, and its closing. */
const CONFIRMATION = '<div data-slot="alert-dialog-dialog"><button>Delete permanently</button></div>';
const closeConfirmation = () => document.querySelector('[data-slot="alert-dialog-dialog"]')!.remove();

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
    // A confirmation closes; the failures it found are listed in a dialog that stays.
    document.body.innerHTML =
      '<div inert><div role="tree" tabindex="0"></div></div><section data-slot="modal-dialog" tabindex="-1" inert></section>' +
      '<div data-slot="alert-dialog-dialog"><button>Delete permanently</button></div>';
    returnFocus(() => document.querySelector<HTMLElement>('[role="tree"]'));
    document.querySelector('[data-slot="alert-dialog-dialog"]')!.remove();
    document.querySelector("section")!.removeAttribute("inert");
    await waitFor(() => expect(document.activeElement).toBe(document.querySelector("section")));
  });

  it("waits for the target to come out from under the dialog that closed, however late", async () => {
    document.body.innerHTML =
      '<div id="page"><div role="tree" tabindex="0"></div></div><div data-slot="alert-dialog-dialog"><button>OK</button></div>';
    const page = document.getElementById("page")!;
    page.inert = true;
    page.setAttribute("inert", "");
    const tree = document.querySelector<HTMLElement>('[role="tree"]')!;
    returnFocus(() => tree);
    document.querySelector('[data-slot="alert-dialog-dialog"]')!.remove();
    // Still inert after several frames: nothing may be focused yet, and nothing given up.
    for (let i = 0; i < 3; i++) await new Promise((done) => requestAnimationFrame(done));
    expect(document.activeElement).toBe(document.body);
    page.removeAttribute("inert");
    await waitFor(() => expect(document.activeElement).toBe(tree));
  });

  it("does not wait for a notice going away, which takes no focus back", async () => {
    document.body.innerHTML =
      '<div data-slot="toast" role="alertdialog" data-exiting="true"><button>Close</button></div>' +
      '<section data-slot="modal-dialog"><button>Delete next</button></section>' +
      CONFIRMATION;
    const next = document.querySelector<HTMLElement>("section button")!;
    returnFocus(() => next);
    closeConfirmation();
    await Promise.resolve(); // the page's change has been seen
    expect(document.activeElement).toBe(next);
  });

  it("takes focus back from the first control of the target's own dialog, where a closed confirmation left it", async () => {
    document.body.innerHTML =
      '<section data-slot="modal-dialog"><button>Close</button><ul><li><button>Delete next</button></li></ul></section><button>Outside</button>' +
      CONFIRMATION;
    const [close, next] = document.querySelectorAll<HTMLElement>("section button");
    returnFocus(() => next);
    closeConfirmation();
    close.focus();
    await waitFor(() => expect(document.activeElement).toBe(next));
  });

  it("leaves focus the user put outside the target's dialog", async () => {
    document.body.innerHTML =
      '<section data-slot="modal-dialog"><button>Delete next</button></section><button>Outside</button>' + CONFIRMATION;
    const outside = document.querySelector<HTMLElement>("body > button")!;
    returnFocus(() => document.querySelector<HTMLElement>("section button"));
    closeConfirmation();
    outside.focus();
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    expect(document.activeElement).toBe(outside);
  });

  describe("watches the page only while it waits", () => {
    // The page's watchers, counted as they start and stop.
    let watching = 0;
    beforeEach(() => {
      watching = 0;
      vi.stubGlobal(
        "MutationObserver",
        class extends MutationObserver {
          observe(target: Node, options?: MutationObserverInit) {
            watching += 1;
            super.observe(target, options);
          }
          disconnect() {
            watching -= 1;
            super.disconnect();
          }
        },
      );
    });
    afterEach(() => vi.unstubAllGlobals());

    it("stops once the target has focus", async () => {
      document.body.innerHTML = CONFIRMATION + "<ul></ul>";
      returnFocus(() => document.querySelector<HTMLElement>("li button"));
      expect(watching).toBe(1);
      closeConfirmation();
      document.querySelector("ul")!.innerHTML = "<li><button>Delete next</button></li>";
      await waitFor(() => expect(document.activeElement?.textContent).toBe("Delete next"));
      expect(watching).toBe(0);
    });

    it("stops when the user puts focus elsewhere before the target comes, and never takes it from there", async () => {
      document.body.innerHTML = CONFIRMATION + '<button id="elsewhere">Elsewhere</button><ul></ul>';
      returnFocus(() => document.querySelector<HTMLElement>("li button"));
      closeConfirmation();
      const elsewhere = document.getElementById("elsewhere")!;
      elsewhere.focus();
      expect(watching).toBe(0);
      // The target drawn later, after the user's control went too: focus is the user's business now.
      elsewhere.remove();
      document.querySelector("ul")!.innerHTML = "<li><button>Delete next</button></li>";
      await new Promise((done) => requestAnimationFrame(done));
      expect(document.activeElement).toBe(document.body);
    });
  });
});
