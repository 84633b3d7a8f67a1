// Serves the built page on 127.0.0.1 (port 0) the way the window does for
// the page's own origin: the page document carries the same content security
// policy, with one hash source per served script file, so inline script never
// runs here either. Tests may replace or remove single files to stage a
// missing or broken module.
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, resolve, sep } from "node:path";

const CONTENT_TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
};
const MAX_FILE_BYTES = 16 * 1024 * 1024;

export function serviceOrigin(address = process.env.KELVANOR_SERVICE_URL || "https://kelvanor.example") {
  try {
    return new URL(address).origin;
  } catch {
    return "https://kelvanor.example";
  }
}

function scriptHashSources(files) {
  return Object.entries(files)
    .filter(([path, body]) => path.endsWith(".js") && body !== null)
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([, body]) => `'sha256-${createHash("sha256").update(body).digest("base64")}'`);
}

export function contentSecurityPolicy(files, origin = serviceOrigin()) {
  return [
    "default-src 'self'",
    `connect-src 'self' ${origin}`,
    "style-src 'self' 'unsafe-inline'",
    ["script-src 'self' 'unsafe-inline'", ...scriptHashSources(files)].join(" "),
  ].join("; ");
}

function readTree(root) {
  const files = {};
  const walk = (folder, prefix) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const full = join(folder, entry.name);
      if (entry.isDirectory()) walk(full, `${prefix}${entry.name}/`);
      else if (entry.isFile() && statSync(full).size <= MAX_FILE_BYTES) files[`/${prefix}${entry.name}`] = readFileSync(full);
    }
  };
  walk(root, "");
  return files;
}

// overrides: { "/app.js": "text" | Buffer | null }, null removes the file.
export async function startStaticServer({ root = process.env.KELVANOR_WEB_DIR, overrides = {}, origin = serviceOrigin() } = {}) {
  if (!root) throw new Error("KELVANOR_WEB_DIR is not set");
  const base = resolve(root);
  const files = readTree(base);
  for (const [path, body] of Object.entries(overrides)) {
    files[path] = body === null ? null : Buffer.from(body);
  }
  const policy = contentSecurityPolicy(files, origin);
  const server = createServer((request, response) => {
    if (request.method !== "GET" && request.method !== "HEAD") {
      response.writeHead(405).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (path === "/" || path === "") path = "/index.html";
    const resolved = normalize(join(base, path));
    const body = files[path];
    if ((resolved !== base && !resolved.startsWith(base + sep)) || body === undefined || body === null) {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
      return;
    }
    const headers = { "Content-Type": CONTENT_TYPES[extname(path)] || "application/octet-stream", "Cache-Control": "no-store" };
    if (path.endsWith(".html")) headers["Content-Security-Policy"] = policy;
    response.writeHead(200, headers);
    response.end(request.method === "HEAD" ? undefined : body);
  });
  await new Promise((resolveListen, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolveListen);
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    policy,
    close: () => new Promise((resolveClose) => server.close(() => resolveClose())),
  };
}
