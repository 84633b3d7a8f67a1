// Builds the folder the window serves: the page document, the stylesheet, the
// pictures, the main script bundled from src/app/main.js and each page module
// (every top-level src/modules/*.js) bundled into a classic script of its own.
// Module sources in subfolders are shared with the node tests, never served.
// The stylesheet is written per feature folder and served as one file, so
// the window loads the same files under the same policy.
//
// Usage: node scripts/build-web.mjs --out DIR [--minify]
// Imported (by the page tests), it only exports the bundle options.
import { build } from "esbuild";
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const src = join(root, "src");

// The feature stylesheets in cascade order: each later file may override an
// earlier one, so a rule keeps its place when files are added. The shell's
// shared shapes come first, one file per part of the page, ending with the
// breakpoints that narrow them; its card lines, which give each caption,
// title and note of the features' cards a row of its own, come last.
export const STYLESHEETS = [
  "shell/base.css",
  "shell/accent.css",
  "shell/buttons.css",
  "shell/inputs.css",
  "shell/card-surface.css",
  "shell/header.css",
  "shell/hidden-strips.css",
  "shell/status-line.css",
  "shell/operation-monitor.css",
  "shell/navigation.css",
  "shell/prerequisite-notice.css",
  "shell/panel-grid.css",
  "shell/panel-title.css",
  "shell/items.css",
  "shell/overview.css",
  "shell/feature-blocks.css",
  "shell/breakpoints.css",
  "machine/machine.css",
  "journey/journey.css",
  "release/release.css",
  "agents/agents.css",
  "image/image.css",
  "history/history.css",
  "tolvenar/tolvenar.css",
  "proof/proof.css",
  "readiness/readiness.css",
  "benchmark/benchmark.css",
  "chat/chat.css",
  "evidence/evidence.css",
  "lane/lane.css",
  "twin/twin.css",
  "nivalune/nivalune.css",
  "private-tests/private-tests.css",
  "autopilot/autopilot.css",
  "flight-recorder/flight-recorder.css",
  "commons/commons.css",
  "workstack/workstack.css",
  "router/router.css",
  "shell/card-lines.css",
];

function stylesheetsIn(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? stylesheetsIn(join(folder, entry.name)) : entry.name.endsWith(".css") ? [join(folder, entry.name)] : [],
  );
}

// The one served stylesheet. A stylesheet left out of the list, or listed
// and missing, stops the build instead of dropping its rules unseen.
export function combinedStylesheet() {
  const app = join(src, "app");
  const found = stylesheetsIn(app).map((file) => relative(app, file).split("\\").join("/")).sort();
  const listed = [...STYLESHEETS].sort();
  if (found.join("\n") !== listed.join("\n")) {
    const extra = found.filter((file) => !STYLESHEETS.includes(file));
    const missing = STYLESHEETS.filter((file) => !found.includes(file));
    throw new Error(`stylesheets of src/app and STYLESHEETS differ: not listed ${extra.join(", ") || "none"}; missing ${missing.join(", ") || "none"}`);
  }
  return STYLESHEETS.map((file) => readFileSync(join(app, file), "utf8")).join("\n");
}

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

  cpSync(join(src, "index.html"), join(out, "index.html"));
  writeFileSync(join(out, "styles.css"), combinedStylesheet());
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
