import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import { componentsNamedIn, heroOrder, heroStylesProblems, importedComponents } from "../heroStyles";

const require = createRequire(import.meta.url);
const heroIndex = readFileSync(require.resolve("@heroui/styles/components/index.css"), "utf8");
const order = heroOrder(heroIndex);

describe("the check of HeroUI's component styles", () => {
  it("reads HeroUI's own order and the page's imports", () => {
    expect(order.indexOf("button")).toBeGreaterThan(order.indexOf("label"));
    expect(order).toContain("toast");
    const ours = readFileSync("src/styles.css", "utf8");
    expect(importedComponents(ours)).toContain("button");
    expect(importedComponents(ours)).not.toContain("calendar");
  });

  it.each([
    ["a base class", "tv({base:`chip`,variants:{}})", ["chip"]],
    ["a slot's element class", 'slots:{title:"toast__title"}', ["toast"]],
    ["a modifier in a class list", 'class="button button--primary"', ["button"]],
    ["a bare word used for something else", "role:`link`,type:`table`,x:`menu`", []],
    ["a longer component's class, not its prefix", "`toggle-button-group--detached`", ["toggle-button-group"]],
  ])("finds the components named by %s", (_, code, expected) => {
    expect([...componentsNamedIn(code, order)].sort()).toEqual(expected);
  });

  it.each([
    ["all imported and in order", ["label", "button"], ["label", "button"], []],
    ["a used component not imported", ["button"], ["button", "tooltip"], ["does not import its styles"]],
    ["an import no longer used", ["label", "button"], ["button"], ["no longer uses"]],
    ["imports out of HeroUI's order", ["button", "label"], ["label", "button"], ["out of HeroUI's order"]],
    ["an import HeroUI does not have", ["button", "nonesuch"], ["button"], ["HeroUI does not have"]],
  ])("%s", (_, imported, named, expected) => {
    const problems = heroStylesProblems(order, imported, new Set(named));
    expect(problems).toHaveLength(expected.length);
    expected.forEach((text, i) => expect(problems[i]).toContain(text));
  });
});
