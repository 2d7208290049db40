// The page imports HeroUI's styles component by component (src/styles.css), only those the
// interface uses. This build step keeps that list true: it fails when the built page names a
// HeroUI component whose styles are not imported, when an imported component's styles are no
// longer used, or when the imports leave HeroUI's own order (its later styles override earlier ones).
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Plugin } from "vite";

/** HeroUI's components in the order its own index imports their styles. */
export function heroOrder(heroIndexCss: string): string[] {
  return [...heroIndexCss.matchAll(/^@import\s+"\.\/([a-z-]+)\.css"/gm)].map((m) => m[1]);
}

/** The components whose styles a stylesheet imports, in its order. */
export function importedComponents(stylesCss: string): string[] {
  return [...stylesCss.matchAll(/@import\s+"@heroui\/styles\/components\/([a-z-]+)\.css"/g)].map((m) => m[1]);
}

const escape = (s: string) => s.replace(/[-]/g, "\\-");

/** The components a built page names: as a style's base class (`base: "chip"`) or by one of its
 * BEM element or modifier classes ("toast__title", "button--primary"). A bare word such as
 * "link" or "table" is not counted: scripts use those words for other things. */
export function componentsNamedIn(code: string, components: string[]): Set<string> {
  const named = new Set<string>();
  for (const name of components) {
    const n = escape(name);
    const base = new RegExp(`base:\\s*[\`"']${n}[\`"']`);
    const part = new RegExp(`(^|[\\s\`"'.])${n}(__|--)[a-z0-9]`);
    if (base.test(code) || part.test(code)) named.add(name);
  }
  return named;
}

/** What is wrong with the imports, one clear sentence per fault; empty when all is well. */
export function heroStylesProblems(order: string[], imported: string[], named: Set<string>): string[] {
  const problems: string[] = [];
  for (const name of order)
    if (named.has(name) && !imported.includes(name))
      problems.push(
        `The interface uses HeroUI's ${name} but src/styles.css does not import its styles: add ` +
          `@import "@heroui/styles/components/${name}.css" layer(components); in HeroUI's order.`,
      );
  for (const name of imported) {
    if (!order.includes(name)) problems.push(`src/styles.css imports "${name}", which HeroUI does not have.`);
    else if (!named.has(name))
      problems.push(`src/styles.css imports HeroUI's ${name} styles, which the interface no longer uses: remove the import.`);
  }
  const known = imported.filter((name) => order.includes(name));
  const sorted = [...known].sort((a, b) => order.indexOf(a) - order.indexOf(b));
  if (known.join() !== sorted.join())
    problems.push(`src/styles.css imports HeroUI's component styles out of HeroUI's order; the order is: ${sorted.join(", ")}.`);
  return problems;
}

/** The build step: checks the finished scripts and the page's HTML against the imports. */
export function heroStylesCheck(files: { styles: string; page: string }): Plugin {
  return {
    name: "halvex-hero-styles-check",
    apply: "build",
    generateBundle(_options, bundle) {
      const require = createRequire(import.meta.url);
      const heroIndex = readFileSync(require.resolve("@heroui/styles/components/index.css"), "utf8");
      const order = heroOrder(heroIndex);
      const scripts = Object.values(bundle).map((item) => (item.type === "chunk" ? item.code : ""));
      const code = [readFileSync(files.page, "utf8"), ...scripts].join("\n");
      const imported = importedComponents(readFileSync(files.styles, "utf8"));
      const problems = heroStylesProblems(order, imported, componentsNamedIn(code, order));
      if (problems.length > 0) this.error(problems.join("\n"));
    },
  };
}
