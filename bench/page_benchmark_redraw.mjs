// Time from a click on the benchmark button to the page drawn again, in
// Chromium with the recording fake of the shell: the backend answers at once,
// so the figure is the page's own (keeping the record, the history, and the
// redraw of every view of the current benchmark), after a scan of 100
// installed models and a verdict of 40 catalogue models.
import { collectPageErrors, launchChromium } from "../tests/e2e/support/chromium.mjs";
import { fakeShell } from "../tests/e2e/support/fake-shell.mjs";
import { startStaticServer } from "../tests/e2e/support/static-server.mjs";
import { testScan } from "../tests/e2e/support/test-scan.mjs";

const RUNS = Number(process.env.KELVANOR_BENCH_RUNS || 15);
const webDir = process.env.KELVANOR_WEB_DIR;

const families = ["qwen3", "llama3.1", "mistral", "gemma3", "phi4", "deepseek-r1", "hermes3", "granite3.3"];
const installed = Array.from({ length: 100 }, (_, i) => ({
  model_name: i < families.length ? families[i] : `${families[i % families.length]}-variant${i}`,
  model_tag: i % 3 === 0 ? "latest" : `${(i % 7) + 1}b`,
  size_gb: 1 + (i % 9),
  runtime: "ollama",
}));
const catalogue = Array.from({ length: 40 }, (_, i) => ({
  name: `Modèle ${i}`,
  params: `${(i % 7) + 1}B`,
  kind: "text",
  ollama: `${families[i % families.length]}:latest`,
  vram_q4: 2 + (i % 10),
  use_case: "assistant",
}));
const answers = {
  check_compatibility: `() => (${JSON.stringify({ compatibility: { compatible: catalogue } })})`,
  benchmark_ollama: `(args) => ({
    model: args.request.model, prompt: args.request.prompt, elapsed_ms: 1500, output_chars: 120, estimated_tokens: 30,
    estimated_tokens_per_second: 42.5, measurement_source: "ollama_api", measurement_note: "", total_duration_ms: 1500,
    load_duration_ms: 200, prompt_eval_count: 10, prompt_eval_duration_ms: 50, prompt_tokens_per_second: 180, eval_count: 30,
    eval_duration_ms: 1200, success: true, timed_out: false, output_preview: "La VRAM garde le modèle près du GPU.",
    output_text: "", output_truncated: false, done_reason: "stop", error: null, execution_mode: "auto",
    runtime_model_size_bytes: 1073741824, runtime_vram_bytes: 1073741824, runtime_gpu_offload_percent: 100,
    runtime_processor: "gpu", runtime_evidence_source: "ollama_api_ps", created_at_ms: 1 })`,
};

async function benchmarkOnce(page) {
  const started = await page.evaluate(() => {
    document.getElementById("statusText").textContent = "";
    document.getElementById("benchmarkModelInput").value = "qwen3:latest";
    const t = performance.now();
    document.getElementById("benchmarkBtn").click();
    return t;
  });
  await page.waitForFunction(
    () => document.getElementById("statusText").textContent === "Test réussi" && !document.getElementById("benchmarkBtn").disabled,
    null,
    { polling: 5, timeout: 60_000 },
  );
  const ended = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now()))));
  return ended - started;
}

const server = await startStaticServer({ root: webDir });
const browser = await launchChromium();
const samples = [];
try {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.addInitScript(fakeShell, { scan: testScan(installed), answers });
  await page.goto(server.url, { waitUntil: "load" });
  // A page that died while loading would only show as a time-out later on.
  if (errors.length > 0) throw new Error(`the page failed while loading: ${errors[0]}`);
  await page.evaluate(() => document.getElementById("prepareBtn").click());
  await page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "check_compatibility") && !document.getElementById("prepareBtn").disabled, null, {
    timeout: 120_000,
  });
  await benchmarkOnce(page);
  for (let run = 0; run < RUNS; run += 1) samples.push(await benchmarkOnce(page));
} finally {
  await browser.close();
  await server.close();
}
samples.sort((a, b) => a - b);
console.log(
  `benchmark click -> page drawn again over ${samples.length} runs: median ${samples[Math.floor(samples.length / 2)].toFixed(1)} ms, ` +
    `min ${samples[0].toFixed(1)} ms, max ${samples.at(-1).toFixed(1)} ms`,
);
