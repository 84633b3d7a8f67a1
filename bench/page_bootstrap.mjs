// Reports the bundled script sizes and, over repeated fresh loads in Chromium,
// the time from navigation start to the bootstrap's performance mark.
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync } from "node:zlib";
import { launchChromium } from "../tests/e2e/support/chromium.mjs";
import { startStaticServer } from "../tests/e2e/support/static-server.mjs";

const LOADS = Number(process.env.KELVANOR_BENCH_LOADS || 15);
const webDir = process.env.KELVANOR_WEB_DIR;

for (const file of ["app.js", "benchmark-proof-engine.js", "release-update-policy.js", "index.html", "styles.css"]) {
  const path = join(webDir, file);
  const bytes = statSync(path).size;
  const compressed = brotliCompressSync(readFileSync(path)).length;
  console.log(`${file.padEnd(28)} ${String(bytes).padStart(8)} bytes  ${String(compressed).padStart(7)} brotli`);
}

const server = await startStaticServer({ root: webDir });
const browser = await launchChromium();
const samples = [];
try {
  for (let run = 0; run < LOADS; run += 1) {
    const page = await browser.newPage();
    await page.goto(server.url, { waitUntil: "load" });
    const mark = await page.evaluate(() => performance.getEntriesByName("kelvanor-bootstrap-complete")[0]?.startTime ?? null);
    await page.close();
    if (mark === null) throw new Error("the bootstrap did not complete");
    samples.push(mark);
  }
} finally {
  await browser.close();
  await server.close();
}
samples.sort((a, b) => a - b);
const at = (q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))];
console.log(
  `navigation -> bootstrap end over ${samples.length} loads: median ${at(0.5).toFixed(1)} ms, ` +
    `p90 ${at(0.9).toFixed(1)} ms, min ${samples[0].toFixed(1)} ms`,
);
