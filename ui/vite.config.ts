import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { heroStylesCheck } from "./heroStyles.ts";

const fromHere = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The program embeds dist/ and pins the hash of every script at build time; the output is a
// small entry, the chunks it loads after the first paint (boot, App, the development back end),
// one style sheet and the public files, with names that change only when the content does.
// Formatter tests expect the en-US locale and UTC; the test workers are forked after this runs,
// so they start with these settings whatever the developer's own are.
if (process.env.VITEST) {
  process.env.LC_ALL = "C.UTF-8";
  process.env.LANG = "C.UTF-8";
  process.env.TZ = "UTC";
}

export default defineConfig({
  // The tests read no styles (jsdom lays nothing out): compiling the style sheet for them would
  // only cost each test that loads the page's entry a few seconds.
  plugins: process.env.VITEST
    ? [react()]
    : [react(), tailwindcss(), heroStylesCheck({ styles: fromHere("src/styles.css"), page: fromHere("index.html") })],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    modulePreload: false,
    chunkSizeWarningLimit: 1000,
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/setup.ts"],
    // A test's limit is a guard against a hang, not a measure: a busy two-processor machine
    // takes several times as long to render a view as a quiet one.
    testTimeout: 30_000,
  },
});
