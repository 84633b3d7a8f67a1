// Builds build/web/: the page document, the stylesheet, the pictures, the main
// script bundled from src/app/main.js and each page module bundled from
// src/modules/ into a classic script of its own.
import { build } from "esbuild";
import { cpSync, existsSync, mkdirSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";

const args = process.argv.slice(2);
const outIndex = args.indexOf("--out");
const out = outIndex >= 0 ? args[outIndex + 1] : "build/web";
const minify = args.includes("--minify");

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

for (const file of ["index.html", "styles.css"]) {
  if (existsSync(join("src", file))) cpSync(join("src", file), join(out, file));
}
if (existsSync("src/assets")) cpSync("src/assets", join(out, "assets"), { recursive: true });

const common = { bundle: true, format: "iife", target: "es2020", minify, legalComments: "none", logLevel: "warning" };
if (existsSync("src/app/main.js")) {
  await build({ ...common, entryPoints: ["src/app/main.js"], outfile: join(out, "app.js") });
}
if (existsSync("src/modules")) {
  for (const name of readdirSync("src/modules")) {
    if (!name.endsWith(".js") || name.includes(".test.")) continue;
    if (!existsSync(join("src/modules", name))) continue;
    const entry = join("src/modules", name);
    await build({ ...common, entryPoints: [entry], outfile: join(out, name) });
  }
}
