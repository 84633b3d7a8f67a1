// The benchmark history and Nivalune on the built page (demo mode): stored
// markup stays text, a prompt goes from Nivalune to the chat, the benchmark
// and "Mes prompts" and back, and a declined clear keeps the history.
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

const HISTORY_KEY = "kelvanor.localTarvelo.benchmarkHistory.v1";
const STORED = [
  {
    model: "qwen3:8b",
    created_at_ms: 1_765_000_000_000,
    success: true,
    estimated_tokens_per_second: 25,
    elapsed_ms: 900,
    output_preview: '<img src="x" onerror="window.__injected = true">',
  },
  { model: "phi4", created_at_ms: 1_764_000_000_000, success: false, error: "<b>panne</b>", elapsed_ms: 10 },
];

async function openPage({ history = null, answer = "accept" } = {}) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  const dialogs = [];
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    return answer === "accept" ? dialog.accept() : dialog.dismiss();
  });
  if (history) {
    await page.addInitScript(
      ([key, value]) => {
        if (!sessionStorage.getItem("seeded")) {
          localStorage.setItem(key, value);
          sessionStorage.setItem("seeded", "1");
        }
      },
      [HISTORY_KEY, JSON.stringify(history)],
    );
  }
  await page.goto(server.url, { waitUntil: "load" });
  return { page, errors, dialogs };
}

const text = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).textContent, id);
const value = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).value, id);
const click = (page, selector) => page.evaluate((wanted) => document.querySelector(wanted).click(), selector);
const stored = (page) => page.evaluate((key) => localStorage.getItem(key), HISTORY_KEY);

// What an Ollama answering without usable data left in the history before
// the backend refused it: a "success" with an empty answer and a rate over a
// bare round trip. It reads as the failure it is and ranks below a real 30
// tok/s measure.
const UNUSABLE = [
  {
    model: "qwen3:0.6b",
    created_at_ms: 1_765_000_000_000,
    success: true,
    estimated_tokens_per_second: 1142.9,
    eval_count: 8,
    eval_duration_ms: 0,
    total_duration_ms: 0,
    measurement_source: "ollama_api_estimate",
    elapsed_ms: 7,
    output_preview: "",
  },
  {
    model: "llama3.2:1b",
    created_at_ms: 1_764_000_000_000,
    success: true,
    estimated_tokens_per_second: 30,
    eval_count: 60,
    eval_duration_ms: 2000,
    total_duration_ms: 2400,
    measurement_source: "ollama_api",
    elapsed_ms: 2500,
    output_preview: "Bonjour.",
  },
];

describe("benchmark history panel", () => {
  test("a kept measure without output or timings is a failure, never the best", async () => {
    const { page, errors } = await openPage({ history: UNUSABLE });
    try {
      const box = await text(page, "benchmarkHistoryBox");
      assert.ok(box.includes("Meilleur local · llama3.2:1b"), box);
      assert.ok(box.includes("qwen3:0.6b · erreur"), box);
      assert.ok(box.includes("Mesure inutilisable : le modèle n'a renvoyé aucun jeton de sortie."), box);
      assert.equal(box.includes("1 142,9"), false, box);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("stored markup stays text; a declined clear keeps the store, an accepted one empties it", async () => {
    const { page, errors, dialogs } = await openPage({ history: STORED, answer: "dismiss" });
    try {
      assert.equal(await text(page, "benchmarkHistoryState"), "2 récents");
      const box = await page.evaluate(() => {
        const node = document.getElementById("benchmarkHistoryBox");
        return { text: node.textContent, elements: node.querySelectorAll("img, b").length };
      });
      assert.equal(box.elements, 0);
      assert.ok(box.text.includes('<img src="x" onerror="window.__injected = true">'), box.text);
      assert.ok(box.text.includes("<b>panne</b>"), box.text);
      assert.ok(box.text.includes("Meilleur local · qwen3:8b"), box.text);
      assert.ok(box.text.includes("25 tok/s · 900 ms"), box.text);
      assert.ok(box.text.includes("phi4 · erreur"), box.text);
      assert.equal(await page.evaluate(() => window.__injected === true), false);

      const before = await stored(page);
      await click(page, "#clearBenchmarkHistoryBtn");
      assert.equal(dialogs.length, 1);
      assert.equal(await stored(page), before);
      assert.equal(await text(page, "benchmarkHistoryState"), "2 récents");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }

    const accepted = await openPage({ history: STORED, answer: "accept" });
    try {
      await click(accepted.page, "#clearBenchmarkHistoryBtn");
      assert.equal(await stored(accepted.page), "[]");
      assert.equal(await text(accepted.page, "benchmarkHistoryState"), "0 récent");
      assert.ok((await text(accepted.page, "benchmarkHistoryBox")).startsWith("Chaque test Ollama réussi ou échoué"));
      assert.equal(await accepted.page.evaluate(() => document.getElementById("clearBenchmarkHistoryBtn").disabled), true);
    } finally {
      await accepted.page.close();
    }
  });

  test("a demo benchmark lands first in the history", async () => {
    const { page, errors } = await openPage({ history: STORED });
    try {
      await click(page, "#scanBtn");
      await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Scan"));
      await page.evaluate(() => {
        document.getElementById("benchmarkModelInput").value = "qwen3:0.6b";
        document.getElementById("benchmarkBtn").click();
      });
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Test réussi");
      assert.equal(await text(page, "benchmarkHistoryState"), "3 récents");
      const first = await page.evaluate((key) => JSON.parse(localStorage.getItem(key))[0], HISTORY_KEY);
      assert.equal(first.model, "qwen3:0.6b");
      assert.equal(first.success, true);
      assert.equal("output_text" in first, false);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

// One archived measure of the long history, as the backend lists it.
function archived(model, createdAtMs, rate) {
  const hex = (c) => c.repeat(64);
  return {
    schema: "kelvanor.velmora_benchmark_history_entry.v1",
    id: `bench-${createdAtMs}`,
    created_at_ms: createdAtMs,
    model,
    runtime: "native",
    execution_mode: "auto",
    success: true,
    timed_out: false,
    machine: { profile_sha256: hex("a"), name: "Machine locale", os: "Debian 12", cpu: "CPU", gpu: "GPU", ram_gb: 32, vram_gb: 16 },
    protocol: { schema: "kelvanor.benchmark_protocol.v2", prompt_sha256: hex("b"), ollama_version: "0.9.0", settings_sha256: hex("c"), protocol_sha256: hex("d") },
    metrics: { generation_tokens_per_second: rate, elapsed_ms: 2400 },
    provenance: { measurement_source: "ollama_api", runtime_evidence_source: "ollama_api_ps", local_only: true, raw_prompt_stored: false, raw_output_stored: false, cause_proven: false },
  };
}

describe("Suivi dans le temps", () => {
  test("a series of one measure draws its card without a chart box; a longer one keeps its chart", async () => {
    const entries = [archived("qwen3:8b", 1_765_000_300_000, 40), archived("phi4", 1_765_000_200_000, 21.5), archived("qwen3:8b", 1_765_000_100_000, 38)];
    const listed = JSON.stringify({ schema: "kelvanor.velmora_benchmark_history_page.v1", total: entries.length, entries });
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    try {
      await page.addInitScript(fakeShell, { scan: testScan(), answers: { list_velmora_benchmark_history: `() => (${listed})` } });
      // The browser profile is shared by the file's tests: start without the
      // short history an earlier test left, which the page would migrate.
      await page.goto(server.url, { waitUntil: "load" });
      await page.evaluate(() => localStorage.clear());
      await page.reload({ waitUntil: "load" });
      await page.waitForFunction(() => document.querySelectorAll("#velmoraBenchmarkHistoryBox .velmora-history-trend").length === 2);
      const cards = await page.evaluate(() =>
        Object.fromEntries(
          [...document.querySelectorAll("#velmoraBenchmarkHistoryBox .velmora-history-trend")].map((card) => [
            card.querySelector("strong").textContent,
            card.querySelectorAll("svg").length,
          ]),
        ),
      );
      assert.equal(Object.keys(cards).length, 2, JSON.stringify(cards));
      const [one, two] = [Object.entries(cards).find(([name]) => /phi4/i.test(name)), Object.entries(cards).find(([name]) => /qwen3/i.test(name))];
      assert.equal(one[1], 0, "one measure: no chart box");
      assert.equal(two[1], 1, "two measures: one chart");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("Nivalune and Mes prompts", () => {
  test("optimise, send to the chat and the benchmark, save, and use the saved prompt again", async () => {
    const { page, errors } = await openPage();
    try {
      await page.evaluate(() => window.__KELVANOR_TEST__.setWorkspaceTab("assistant"));
      await page.evaluate(() => {
        document.getElementById("chatModelInput").value = "qwen3:8b";
        document.getElementById("nivaluneInput").value = "Demande utilisateur : Résume ce texte";
      });
      await click(page, "#nivaluneOptimizeBtn");
      assert.equal(await text(page, "statusText"), "Prompt optimisé 30/100 -> 68/100");
      assert.equal(await text(page, "nivaluneState"), "Grille 68/100");
      const optimized = await value(page, "nivaluneOptimizedOutput");
      assert.ok(optimized.includes("Modèle ciblé : qwen3:8b."), optimized);

      await click(page, "#nivaluneUseChatBtn");
      assert.equal(await text(page, "statusText"), "Prompt optimisé envoyé vers Dialogue local");
      assert.equal(await value(page, "chatPromptInput"), optimized);
      await click(page, "#nivaluneUseBenchmarkBtn");
      assert.equal(await text(page, "statusText"), "Prompt optimisé envoyé vers Benchmark");
      assert.equal(await value(page, "benchmarkPromptInput"), optimized);

      await click(page, "#nivaluneSaveMemoryBtn");
      assert.equal(await text(page, "statusText"), "Prompt sauvegardé dans Sarvolen et Mes prompts");
      assert.equal(await text(page, "promptLibraryState"), "1 prompt");
      const report = await value(page, "memoryText");
      assert.ok(report.includes("# Nivalune Local"), report);
      const listed = await text(page, "promptLibraryList");
      assert.ok(listed.includes("Résume ce texte") && listed.includes("68/100"), listed);

      await page.evaluate(() => {
        document.getElementById("benchmarkPromptInput").value = "autre chose";
        document.getElementById("benchmarkModelInput").value = "phi4";
      });
      await click(page, "[data-use-prompt-benchmark]");
      assert.equal(await text(page, "statusText"), "Prompt envoyé vers Benchmark");
      assert.equal(await value(page, "benchmarkPromptInput"), optimized);
      assert.equal(await value(page, "benchmarkModelInput"), "qwen3:8b");
      assert.equal(await page.evaluate(() => document.getElementById("appShell").getAttribute("data-workspace-tab")), "tests");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
