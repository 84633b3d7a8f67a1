// Time from a click on "Analyser ce PC" to the drawn page, in Chromium with
// the recording fake of the shell, for a scan holding 0, 100, 250 and 500
// installed models and a verdict of 40 catalogue models. The backend's part
// answers at once here, so the figures are the page's own.
import { collectPageErrors, launchChromium } from "../tests/e2e/support/chromium.mjs";
import { fakeShell } from "../tests/e2e/support/fake-shell.mjs";
import { startStaticServer } from "../tests/e2e/support/static-server.mjs";
import { testScan } from "../tests/e2e/support/test-scan.mjs";

const COUNTS = (process.env.KELVANOR_BENCH_COUNTS || "0,100,250,500").split(",").map(Number);
const RUNS = Number(process.env.KELVANOR_BENCH_RUNS || 3);
const webDir = process.env.KELVANOR_WEB_DIR;

const families = ["qwen3", "llama3.1", "mistral", "gemma3", "phi4", "deepseek-r1", "hermes3", "granite3.3"];
const installed = (count) =>
  Array.from({ length: count }, (_, i) => ({
    model_name: i < families.length ? families[i] : `${families[i % families.length]}-variant${i}`,
    model_tag: i % 3 === 0 ? "latest" : `${(i % 7) + 1}b`,
    size_gb: 1 + (i % 9),
    runtime: "ollama",
  }));
const catalogue = Array.from({ length: 40 }, (_, i) => ({
  name: `Modèle ${i}`,
  params: `${(i % 7) + 1}B`,
  kind: "text",
  ollama: i < families.length ? `${families[i]}:latest` : `${families[i % families.length]}-variant${i}:${(i % 7) + 1}b`,
  vram_q4: 2 + (i % 10),
  use_case: "assistant",
}));
const verdict = `() => (${JSON.stringify({ compatibility: { compatible: catalogue } })})`;

async function drawOnce(browser, server, count) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.addInitScript(fakeShell, { scan: testScan(installed(count)), answers: { check_compatibility: verdict } });
  await page.goto(server.url, { waitUntil: "load" });
  // A page that died while loading would only show as a time-out later on.
  if (errors.length > 0) throw new Error(`the page failed while loading: ${errors[0]}`);
  const started = await page.evaluate(() => {
    const t = performance.now();
    document.getElementById("prepareBtn").click();
    return t;
  });
  await page.waitForFunction(
    () =>
      window.__fake.calls.some((call) => call.name === "check_compatibility") &&
      !document.getElementById("prepareBtn").disabled &&
      !document.getElementById("prepareBtn").textContent.includes("Analyse en cours"),
    null,
    { polling: 10, timeout: 120_000 },
  );
  const ended = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now()))));
  await page.close();
  return ended - started;
}

const server = await startStaticServer({ root: webDir });
const browser = await launchChromium();
const medians = {};
try {
  for (const count of COUNTS) {
    const samples = [];
    for (let run = 0; run < RUNS; run += 1) samples.push(await drawOnce(browser, server, count));
    samples.sort((a, b) => a - b);
    medians[count] = samples[Math.floor(samples.length / 2)];
    console.log(`${String(count).padStart(4)} installed models: click -> drawn page median ${medians[count].toFixed(0)} ms (${samples.map((s) => s.toFixed(0)).join(", ")})`);
  }
} finally {
  await browser.close();
  await server.close();
}
const pairs = [[250, 500], [100, 250]].filter(([a, b]) => medians[a] && medians[b]);
for (const [a, b] of pairs) console.log(`${b} / ${a} models: ${(medians[b] / medians[a]).toFixed(2)} × the time for ${(b / a).toFixed(1)} × the models`);
