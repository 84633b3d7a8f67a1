// The model views on the built page with a recording fake of the shell's page
// API: the pull's progress folds in the console and can be cancelled, the
// benchmark shows a result, a declined consent and an error, and the chat
// answer stays text.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { testScan } from "./support/test-scan.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const SCAN = testScan([{ model_name: "qwen3", model_tag: "0.6b", size_gb: 0.5, runtime: "ollama" }]);

const HOLD = "() => ({ hold: true })";

async function openPage(answers, { acceptConfirm = true } = {}) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  page.on("dialog", (dialog) => (acceptConfirm ? dialog.accept() : dialog.dismiss()));
  const held = Object.fromEntries(Object.entries(answers).map(([name, fn]) => [name, fn === HOLD ? "hold" : fn]));
  await page.addInitScript(fakeShell, { scan: SCAN, answers: held });
  await page.goto(server.url, { waitUntil: "load" });
  return { page, errors };
}

async function scan(page) {
  const scanned = page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "scan_machine"));
  await page.evaluate(() => document.getElementById("scanBtn").click());
  await scanned;
}

const calls = (page, name) => page.evaluate((wanted) => window.__fake.calls.filter((call) => call.name === wanted), name);
const text = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).textContent, id);
const status = (page) => text(page, "statusText");

async function showPanel(page, tab) {
  await page.evaluate((name) => window.__KELVANOR_TEST__?.setWorkspaceTab?.(name), tab);
}

describe("model pull", () => {
  test("progress lines fold in the console, cancel reaches the backend, the final state is told", async () => {
    const { page, errors } = await openPage({
      preflight_ollama_install: `(args) => ({ schema: "kelvanor.install_safety_preflight.v1", model: args.request.model, runtime: "ollama", runtime_ready: true, model_already_installed: false, storage_free_gb: 300, storage_scope: "default_model_store", storage_source: "native_model_store_volume", storage_path_exposed: false, checked_at_ms: 1 })`,
      install_ollama_model: HOLD,
      cancel_ollama_install: `(args) => ({ model: args.model, cancelled: true, message: "Téléchargement annulé par l'utilisateur.", created_at_ms: 1 })`,
    });
    try {
      await scan(page);
      await showPanel(page, "tests");
      // A model that is not installed is pulled before its benchmark.
      await page.evaluate(() => {
        document.getElementById("benchmarkModelInput").value = "qwen3:8b";
        document.getElementById("benchmarkBtn").click();
      });
      await page.waitForFunction(() => window.__fake.isHeld("install_ollama_model"));
      const [pull] = await calls(page, "install_ollama_model");
      // The page sends no time limit: the backend holds the pull to its own.
      assert.deepEqual(pull.args, { request: { model: "qwen3:8b" } });
      assert.equal(await page.evaluate(() => document.getElementById("cancelOperationPanelBtn").disabled), false);

      await page.evaluate(() => {
        window.__fake.emit({ model: "qwen3:8b", stream: "cmd", message: "ollama pull qwen3:8b", done: false, success: false });
        window.__fake.emit({ model: "qwen3:8b", stream: "ollama", message: "pulling manifest", done: false, success: false });
        for (let percent = 1; percent <= 40; percent += 1) {
          window.__fake.emit({ model: "qwen3:8b", stream: "ollama", message: `pulling a1b2c3d4e5f6: ${percent}% ▕██▏ 330 MB/1.3 GB 26 MB/s`, done: false, success: false });
        }
        window.__fake.emit({ model: "qwen3:8b", stream: "ollama", message: "verifying sha256 digest", done: false, success: false });
      });
      const consoleText = await text(page, "operationConsole");
      const pulling = consoleText.split("\n").filter((line) => line.includes("pulling a1b2c3d4e5f6"));
      assert.equal(pulling.length, 1, consoleText);
      assert.ok(pulling[0].endsWith("pulling a1b2c3d4e5f6: 40 % ██ 330 Mo/1,3 Go 26 Mo/s"), pulling[0]);
      assert.ok(consoleText.indexOf("pulling manifest") < consoleText.indexOf("pulling a1b2") && consoleText.indexOf("pulling a1b2") < consoleText.indexOf("verifying"));

      await page.evaluate(() => document.getElementById("cancelOperationPanelBtn").click());
      await page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "cancel_ollama_install"));
      assert.deepEqual((await calls(page, "cancel_ollama_install"))[0].args, { model: "qwen3:8b" });
      await page.waitForFunction(() => document.getElementById("operationConsole").textContent.includes("Téléchargement annulé par l'utilisateur."));

      await page.evaluate(() => {
        window.__fake.emit({ model: "qwen3:8b", stream: "erreur", message: "Téléchargement annulé.", done: true, success: false });
        window.__fake.release("install_ollama_model", { success: false, model: "qwen3:8b", error: "Téléchargement annulé.", output_preview: "" });
      });
      // The pull ends as cancelled, seen in the monitor, and the benchmark
      // that asked for it stops without an error of its own.
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Téléchargement de qwen3:8b annulé");
      assert.equal(await text(page, "operationMonitorTitle"), "Téléchargement annulé");
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("operationMonitor")).display !== "none"), true);
      assert.equal((await text(page, "operationConsole")).includes("n'est pas confirmé"), false);
      assert.equal(await page.evaluate(() => document.getElementById("cancelOperationPanelBtn").disabled), true);
      assert.equal((await calls(page, "benchmark_ollama")).length, 0);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("install safety", () => {
  const probe = (free) =>
    `(args) => ({ model: args.request.model, runtime: "ollama", runtime_ready: true, model_already_installed: false, storage_free_gb: ${free}, storage_scope: "default_model_store", storage_source: "native_model_store_volume", checked_at_ms: 1 })`;
  const cases = [
    {
      name: "too little room blocks the pull",
      free: 3,
      accept: true,
      line: "[erreur] 3 Go libres mesurés, 12 Go requis avec réserve.",
    },
    {
      name: "a declined confirmation ends the flow",
      free: 300,
      accept: false,
      line: "[alerte] Installation de qwen3:8b annulée.",
    },
  ];
  for (const item of cases) {
    test(item.name, async () => {
      const { page, errors } = await openPage({ preflight_ollama_install: probe(item.free) }, { acceptConfirm: item.accept });
      try {
        await scan(page);
        await page.evaluate(() => {
          document.getElementById("benchmarkModelInput").value = "qwen3:8b";
          document.getElementById("benchmarkBtn").click();
        });
        await page.waitForFunction(() => document.getElementById("statusText").className === "bad");
        // The benchmark that asked for the install then reports the model missing.
        assert.equal(await status(page), "qwen3:8b n'est pas confirmé dans Ollama. Relance le scan ou termine le téléchargement avant le benchmark.");
        assert.ok((await text(page, "operationConsole")).includes(item.line), await text(page, "operationConsole"));
        assert.equal((await calls(page, "install_ollama_model")).length, 0);
        assert.equal((await calls(page, "benchmark_ollama")).length, 0);
        assert.deepEqual((await calls(page, "preflight_ollama_install"))[0].args, { request: { model: "qwen3:8b" } });
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

const RESULT = `(args) => ({
  model: args.request.model, prompt: args.request.prompt, elapsed_ms: 1500, output_chars: 120, estimated_tokens: 30,
  estimated_tokens_per_second: 42.5, measurement_source: "ollama_api", measurement_note: "", total_duration_ms: 1500,
  load_duration_ms: 200, prompt_eval_count: 10, prompt_eval_duration_ms: 50, prompt_tokens_per_second: 180, eval_count: 30,
  eval_duration_ms: 1200, success: true, timed_out: false,
  output_preview: "<img src=x onerror=\\"window.__pwned=1\\">La VRAM garde le modèle près du GPU.",
  output_text: "", output_truncated: false, done_reason: "stop", error: null, execution_mode: "auto",
  runtime_model_size_bytes: 1073741824, runtime_vram_bytes: 1073741824, runtime_gpu_offload_percent: 100,
  runtime_processor: "gpu", runtime_evidence_source: "ollama_api_ps", created_at_ms: 1 })`;

async function runBenchmarkWith(answer) {
  const { page, errors } = await openPage({ benchmark_ollama: answer });
  await scan(page);
  await showPanel(page, "tests");
  await page.evaluate(() => {
    document.getElementById("benchmarkModelInput").value = " QWEN3:0.6B ";
    document.getElementById("benchmarkBtn").click();
  });
  return { page, errors };
}

describe("benchmark", () => {
  test("a result becomes the card and console lines; the request is the panel's", async () => {
    const { page, errors } = await runBenchmarkWith(RESULT);
    try {
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Test réussi");
      const [call] = await calls(page, "benchmark_ollama");
      assert.deepEqual(call.args, {
        request: {
          model: "qwen3:0.6b",
          prompt: "Pourquoi la VRAM est importante pour un LLM local ?",
          timeout_seconds: 45,
          force_cpu: false,
          protocol: "kelvanor.benchmark_protocol.v2",
        },
      });
      const card = await text(page, "benchmarkResult");
      for (const part of ["Test réussi - qwen3:0.6b", "Débit mesuré : 42,5 tok/s", "Placement mesuré : GPU · 100 % du modèle sur le GPU · 1 Go / 1 Go placés en VRAM."]) {
        assert.ok(card.includes(part), card);
      }
      assert.ok(card.includes('<img src=x onerror="window.__pwned=1">'), "the model's markup is shown as text");
      assert.equal(await page.evaluate(() => document.querySelector("#benchmarkResult img")), null);
      assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
      const consoleText = await text(page, "operationConsole");
      assert.ok(consoleText.includes("[ok] Test réussi : qwen3:0.6b"), consoleText);
      assert.ok(consoleText.includes("[bench] Temps: 1 500 ms · Débit mesuré: 42,5 tok/s · Mesuré par Ollama API · Mode: automatique"), consoleText);
      assert.equal(await page.evaluate(() => document.getElementById("benchmarkBtn").disabled), false);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a declined consent restores the panel, warns, saves nothing; a second click sends nothing", async () => {
    const { page, errors } = await runBenchmarkWith(HOLD);
    try {
      await page.waitForFunction(() => window.__fake.isHeld("benchmark_ollama"));
      assert.equal(await text(page, "benchmarkResult"), "En attente de la confirmation système native...");
      assert.equal(await page.evaluate(() => document.getElementById("benchmarkBtn").disabled), true);
      await page.evaluate(() => document.getElementById("benchmarkBtn").click());
      const storedHistory = () => page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.benchmarkHistory.v1"));
      const historyBefore = await storedHistory();
      await page.evaluate(() => window.__fake.release("benchmark_ollama", undefined, "benchmark_cancelled_by_user: Benchmark refusé dans la boîte de dialogue."));
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Benchmark annulé dans la boîte de dialogue système");
      assert.equal(await page.evaluate(() => document.getElementById("statusText").className), "warn");
      assert.equal(await text(page, "benchmarkResult"), "Lance un test court pour obtenir une mesure locale approximative.");
      assert.ok((await text(page, "operationConsole")).includes("[info] Benchmark annulé avant exécution : qwen3:0.6b"));
      assert.equal((await calls(page, "benchmark_ollama")).length, 1);
      assert.equal(await storedHistory(), historyBefore);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  const failures = [
    ["a stopped run is a timeout, told as a warning", "Ollama stoppe apres 45 secondes.", "warn", "Test incomplet · délai dépassé - qwen3:0.6b"],
    ["a CUDA crash offers the CPU retest", "CUDA error: an illegal memory access", "bad", "Test bloqué · GPU/CUDA - qwen3:0.6b"],
  ];
  for (const [name, error, tone, title] of failures) {
    test(name, async () => {
      const { page, errors } = await runBenchmarkWith(`() => { throw ${JSON.stringify(error)}; }`);
      try {
        await page.waitForFunction((wanted) => document.getElementById("statusText").className === wanted, tone);
        const card = await text(page, "benchmarkResult");
        assert.ok(card.startsWith(title), card);
        const retry = await page.evaluate(() => Boolean(document.querySelector("#benchmarkResult [data-retry-benchmark-cpu]")));
        assert.equal(retry, error.includes("CUDA"));
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

describe("local chat", () => {
  test("an answer holding markup stays text and goes to the history", async () => {
    const { page, errors } = await openPage({
      chat_ollama: `(args) => ({ model: args.request.model, prompt: args.request.prompt, elapsed_ms: 800, estimated_tokens_per_second: 3.1,
        measurement_source: "ollama_cli_estimate", success: true, timed_out: false,
        output_text: "<script>window.__pwned=1<\\/script><b>Gras</b> réponse", output_preview: "", output_truncated: false,
        done_reason: "length", error: null, created_at_ms: 5 })`,
    });
    try {
      await showPanel(page, "assistant");
      await page.evaluate(() => document.getElementById("chatSendBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Réponse locale reçue");
      const [call] = await calls(page, "chat_ollama");
      assert.equal(call.args.request.model, "qwen3:0.6b");
      assert.equal(call.args.request.timeout_seconds, 90);
      assert.ok(call.args.request.prompt.endsWith("Question utilisateur :\nExplique simplement ce que mon PC peut faire tourner en IA locale."));
      const card = await text(page, "chatResult");
      assert.ok(card.includes("<script>window.__pwned=1</script><b>Gras</b> réponse"), card);
      assert.ok(card.includes("Débit estimé : 3,1 tok/s · Estimation de secours via Ollama CLI"), card);
      assert.ok(card.includes("Réponse incomplète. Ollama a arrêté la génération (length)."), card);
      assert.equal(await page.evaluate(() => document.querySelector("#chatResult b, #chatResult script")), null);
      assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
      assert.equal(await text(page, "chatHistoryState"), "1 échange");
      const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.chatHistory.v1")));
      assert.equal(stored[0].output_truncated, true);
      assert.equal(await page.evaluate(() => document.getElementById("chatCopyBtn").disabled), false);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("an empty question calls nothing; a refused call is told in French", async () => {
    const { page, errors } = await openPage({ chat_ollama: `() => { throw "model 'ghost' not found"; }` });
    try {
      await page.evaluate(() => {
        document.getElementById("chatPromptInput").value = "   ";
        document.getElementById("chatSendBtn").click();
      });
      assert.equal(await status(page), "Question requise pour le dialogue local");
      assert.equal((await calls(page, "chat_ollama")).length, 0);
      await page.evaluate(() => {
        document.getElementById("chatPromptInput").value = "Bonjour ?";
        document.getElementById("chatSendBtn").click();
      });
      await page.waitForFunction(() => document.getElementById("statusText").className === "bad");
      assert.equal(await status(page), "Modèle introuvable dans Ollama. Le catalogue doit être corrigé ou le nom du modèle a changé.");
      assert.equal(await page.evaluate(() => document.getElementById("chatCopyBtn").disabled), true);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
