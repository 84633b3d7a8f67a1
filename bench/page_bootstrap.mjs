// Reports the bundled script sizes and, over repeated fresh loads in Chromium,
// the time from navigation start to the bootstrap's performance mark.
// With KELVANOR_BENCH_TRACE=1 each load is traced and the main thread's CPU
// time up to the mark is split by kind of work (HTML, style, layout, paint,
// script per file), with the background parse of the scripts beside it: on a
// loaded machine wall times drift with the load while these CPU times hold.
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync } from "node:zlib";
import { collectPageErrors, launchChromium } from "../tests/e2e/support/chromium.mjs";
import { startStaticServer } from "../tests/e2e/support/static-server.mjs";

const LOADS = Number(process.env.KELVANOR_BENCH_LOADS || 15);
const TRACE = process.env.KELVANOR_BENCH_TRACE === "1";
const MARK = "kelvanor-bootstrap-complete";
const webDir = process.env.KELVANOR_WEB_DIR;

for (const file of ["app.js", "benchmark-proof-engine.js", "release-update-policy.js", "index.html", "styles.css"]) {
  const path = join(webDir, file);
  const bytes = statSync(path).size;
  const compressed = brotliCompressSync(readFileSync(path)).length;
  console.log(`${file.padEnd(28)} ${String(bytes).padStart(8)} bytes  ${String(compressed).padStart(7)} brotli`);
}

const KINDS = [
  ["html", /^(ParseHTML|HTMLDocumentParser::|HTMLParserScriptRunner|TextResourceDecoder)/],
  ["css parse", /CSSParser|ParseAuthorStyleSheet|processStyleSheet|RuleSet|StyleEngine/],
  ["style", /recalcStyle|UpdateLayoutTree|Style\.UpdateTime|updateStyle|rebuildLayoutTree/],
  ["layout", /[Ll]ayout|ShapeText|InlineNode/],
  ["paint", /Paint|Layerize|Compositing|DidFinishLifecycle/],
  ["script", /^(EvaluateScript|v8\.|V8\.|FunctionCall|RunMicrotasks)/],
];
const kindOf = (name) => (KINDS.find(([, pattern]) => pattern.test(name)) || ["other"])[0];
const threadOf = (event) => `${event.pid}:${event.tid}`;

// CPU milliseconds by kind on the main thread between navigation and the
// mark; a slice still open at the mark counts only its share up to it.
function splitTrace(events) {
  const navigation = events.find((e) => e.name === "navigationStart" && /^http/.test(e.args?.data?.documentLoaderURL || ""));
  const mark = events.find((e) => e.name === MARK);
  const main = threadOf(events.find((e) => e.name === "ParseHTML"));
  const slices = events
    .filter((e) => e.ph === "X" && threadOf(e) === main && e.tdur !== undefined && e.ts >= navigation.ts && e.ts < mark.ts)
    .map((e) => {
      const cut = Math.min(1, (mark.ts - e.ts) / Math.max(e.dur, 1));
      return { ...e, dur: e.dur * cut, tdur: e.tdur * cut, kind: e.name === "EvaluateScript" ? `script ${(e.args?.data?.url || "").split("/").pop()}` : kindOf(e.name) };
    })
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const split = {};
  const open = [];
  for (const slice of slices) {
    while (open.length && open[open.length - 1].ts + open[open.length - 1].dur <= slice.ts) open.pop();
    const parent = open[open.length - 1];
    // A slice inside a script's evaluation is that script's time.
    if (parent?.kind.startsWith("script ") && slice.kind === "script") slice.kind = parent.kind;
    if (parent) split[parent.kind] = (split[parent.kind] || 0) - slice.tdur / 1000;
    split[slice.kind] = (split[slice.kind] || 0) + slice.tdur / 1000;
    open.push(slice);
  }
  split["(background script parse)"] = events
    .filter((e) => e.ph === "X" && threadOf(e) !== main && e.name === "BackgroundJSStreamManager::RunScriptStreamingTask")
    .filter((e) => e.ts >= navigation.ts && e.ts < mark.ts)
    .reduce((sum, e) => sum + (e.tdur ?? e.dur) / 1000, 0);
  return split;
}

async function tracedLoad(page, url) {
  const session = await page.context().newCDPSession(page);
  const events = [];
  session.on("Tracing.dataCollected", (chunk) => events.push(...chunk.value));
  const complete = new Promise((resolve) => session.once("Tracing.tracingComplete", resolve));
  await session.send("Tracing.start", {
    traceConfig: { includedCategories: ["devtools.timeline", "blink", "loading", "v8.execute", "blink.user_timing"] },
    transferMode: "ReportEvents",
  });
  await page.goto(url, { waitUntil: "load" });
  await session.send("Tracing.end");
  await complete;
  return splitTrace(events);
}

const server = await startStaticServer({ root: webDir });
const browser = await launchChromium();
const samples = [];
const splits = [];
try {
  for (let run = 0; run < LOADS; run += 1) {
    const page = await browser.newPage();
    // The mark is set before the features' modules run, so a page that dies
    // after it would still give a figure: a page error ends the run instead.
    const errors = collectPageErrors(page);
    if (TRACE) splits.push(await tracedLoad(page, server.url));
    else await page.goto(server.url, { waitUntil: "load" });
    const mark = await page.evaluate((name) => performance.getEntriesByName(name)[0]?.startTime ?? null, MARK);
    await page.close();
    if (mark === null) throw new Error("the bootstrap did not complete");
    if (errors.length > 0) throw new Error(`the page failed while loading: ${errors[0]}`);
    samples.push(mark);
  }
} finally {
  await browser.close();
  await server.close();
}
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
console.log(
  `navigation -> bootstrap end over ${samples.length} loads: median ${quantile(samples, 0.5).toFixed(1)} ms, ` +
    `p90 ${quantile(samples, 0.9).toFixed(1)} ms, min ${Math.min(...samples).toFixed(1)} ms`,
);
if (TRACE) {
  const kinds = [...new Set(splits.flatMap((split) => Object.keys(split)))];
  const rows = kinds.map((kind) => [kind, quantile(splits.map((split) => split[kind] || 0), 0.5)]).sort((a, b) => b[1] - a[1]);
  const mainThread = quantile(
    splits.map((split) => Object.entries(split).reduce((sum, [kind, ms]) => (kind.startsWith("(") ? sum : sum + ms), 0)),
    0.5,
  );
  console.log(`main-thread CPU up to the mark, median per load: ${mainThread.toFixed(1)} ms`);
  for (const [kind, ms] of rows) if (ms >= 0.1) console.log(`  ${kind.padEnd(34)} ${ms.toFixed(1).padStart(7)} ms`);
}
