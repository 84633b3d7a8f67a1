// Builds the folder the window serves: the page document, the stylesheet, the
// pictures, the main script bundled from src/app/main.js and each page module
// (every top-level src/modules/*.js) bundled into a classic script of its own.
// Module sources in subfolders are shared with the node tests, never served.
//
// Usage: node scripts/build-web.mjs --out DIR [--minify]
// Imported (by the page tests), it only exports the bundle options.
import { build } from "esbuild";
import { cpSync, existsSync, mkdirSync, readdirSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const src = join(root, "src");

function commonOptions(minify) {
  return { bundle: true, format: "iife", target: "es2020", minify, legalComments: "none", logLevel: "warning" };
}

// The main script's bundle options; `outfile` is where it is written.
export function mainScriptOptions({ outfile, minify = false } = {}) {
  return { ...commonOptions(minify), entryPoints: [join(src, "app/main.js")], outfile };
}

async function buildWeb(out, minify) {
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });

  for (const file of ["index.html", "styles.css"]) {
    cpSync(join(src, file), join(out, file));
  }
  mkdirSync(join(out, "assets"));
  for (const picture of readdirSync(join(src, "assets"))) {
    if (picture.endsWith(".png")) cpSync(join(src, "assets", picture), join(out, "assets", picture));
  }

  await build(mainScriptOptions({ outfile: join(out, "app.js"), minify }));
  const modules = join(src, "modules");
  if (existsSync(modules)) {
    for (const entry of readdirSync(modules, { withFileTypes: true })) {
      if (!entry.isFile() || !entry.name.endsWith(".js")) continue;
      await build({ ...commonOptions(minify), entryPoints: [join(modules, entry.name)], outfile: join(out, entry.name) });
    }
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const outIndex = args.indexOf("--out");
  const out = resolve(outIndex >= 0 && args[outIndex + 1] ? args[outIndex + 1] : join(root, "build/web"));
  await buildWeb(out, args.includes("--minify"));
}
