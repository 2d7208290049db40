// A tiny static server for the built page on 127.0.0.1, answering like the program's own asset
// handler: a path that names no file gets the start page.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
};

async function readAsset(root, urlPath) {
  const relative = normalize(decodeURIComponent(urlPath)).replace(/^([/\\])+/, "");
  const file = resolve(root, relative);
  if (relative && file.startsWith(root + sep)) {
    try {
      return { body: await readFile(file), type: TYPES[extname(file).toLowerCase()] ?? "application/octet-stream" };
    } catch {
      // fall through to the start page
    }
  }
  return { body: await readFile(join(root, "index.html")), type: "text/html" };
}

/** Serves `dir` on a free port of 127.0.0.1; resolves with its address and a close function. */
export function serve(dir) {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    try {
      const { body, type } = await readAsset(root, new URL(req.url ?? "/", "http://127.0.0.1").pathname);
      res.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" });
      res.end(body);
    } catch (e) {
      res.writeHead(500, { "Content-Type": "text/plain" });
      res.end(`asset not found: ${req.url} (${e})`);
    }
  });
  return new Promise((ready) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      ready({ url: `http://127.0.0.1:${port}/`, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { url } = await serve(process.argv[2] ?? "dist");
  console.log(`serving on ${url}`);
}
