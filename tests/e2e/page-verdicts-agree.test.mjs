// What the page concludes must agree with what it shows beside it, on the
// built page in Chromium with a recording fake of the shell answering with
// documents the backend built: the image verdict confirmed by ComfyUI's own
// probe, advice given only where its premise holds, one count of compatible
// models on the home and in Modèles, a blocked model the service sent shown
// as blocked, a new analysis that asks the service again, and a Commons card
// that names what the standard test it set up still lacks.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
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

async function openPage(answers, scan = SCAN) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  page.on("dialog", (dialog) => dialog.accept());
  // The browser's profile is shared by the file's pages: each test starts
  // without the benchmarks an earlier one stored.
  await page.addInitScript(() => localStorage.clear());
  await page.addInitScript(fakeShell, { scan, answers });
  await page.goto(server.url, { waitUntil: "load" });
  return { page, errors };
}

const root = process.env.KELVANOR_SOURCE_DIR ?? process.cwd();
const fixture = (path) => JSON.parse(readFileSync(join(root, "desktop/tests/fixtures", path), "utf8"));
// The standard test as the backend's benchmark answers it when Ollama's
// running-model list does not name the model.
const UNPLACED_BENCHMARK = fixture("ollama/benchmark-without-placement.json");
// The same test with Ollama placing the model wholly on the CPU.
const CPU_BENCHMARK = fixture("ollama/benchmark-on-cpu.json");
// A ComfyUI probe on an RTX 3060, and the backend's rating of this machine's
// GPU-less scan without and with what the probe confirmed.
const COMFYUI = fixture("image/readiness-with-comfyui-probe.json");

// This machine as its scan saw it: Linux, Ollama and its starter model, but
// neither the GPU nor its VRAM told.
const GPU_LESS_SCAN = {
  ...SCAN,
  gpu_name: null,
  vram_gb: null,
  installed_models: [{ model_name: "qwen3", model_tag: "0.6b", size_gb: 0.5, runtime: "ollama" }],
};

const answer = (value) => `() => (${JSON.stringify(value)})`;
// The rating the backend gave for exactly this request, else a refusal.
const RATING = `(args) => {
  const canonical = (value) => JSON.stringify(value, Object.keys(value).sort());
  const found = ${JSON.stringify(COMFYUI.assessments)}.find((entry) => canonical(entry.request) === canonical(args.request));
  if (!found) throw new Error("requête inattendue " + JSON.stringify(args.request));
  return found.report;
}`;

async function scanWith(page) {
  await page.evaluate(() => document.getElementById("scanBtn").click());
  await page.waitForFunction(() => document.getElementById("statusText").textContent === "Scan termine");
}

async function benchmarkStarter(page) {
  await page.evaluate(() => {
    window.__KELVANOR_TEST__?.setWorkspaceTab?.("tests");
    document.getElementById("benchmarkModelInput").value = "qwen3:0.6b";
    document.getElementById("benchmarkBtn").click();
  });
  await page.waitForFunction(() => document.getElementById("statusText").textContent === "Test réussi");
}

const text = (page, id) => page.evaluate((wanted) => document.getElementById(wanted)?.textContent ?? "", id);
const callCount = (page, name) => page.evaluate((wanted) => window.__fake.calls.filter((call) => call.name === wanted).length, name);

// A service that names every list, the unused ones empty, and files its
// models under the later names; none of them is a chat model the page drives.
const offer = (name, kind, reason) => ({ name, kind, reason });
const VERDICTS = [
  {
    compatibility: {
      score: 62,
      summary: "Machine correcte pour la génération locale.",
      compatible: [],
      model_recommendations: [offer("Flux Schnell", "image", "Image locale"), offer("Whisper Large v3", "audio", "Transcription"), offer("SDXL Turbo", "image", "Image rapide")],
      blocked_next: [],
      blocked: [{ name: "Llama 3.3", params: "70B", kind: "text", vram_q4: 40, reason: "Demande 40 Go de VRAM" }],
      upgrades: [],
    },
  },
  {
    compatibility: {
      score: 62,
      summary: "Machine correcte pour la génération locale.",
      model_recommendations: [
        offer("Flux Schnell", "image", "Image locale"),
        offer("Whisper Large v3", "audio", "Transcription"),
        offer("SDXL Turbo", "image", "Image rapide"),
        offer("Stable Audio", "audio", "Ajouté au catalogue"),
      ],
      blocked_next: [],
      blocked: [{ name: "Llama 3.3", params: "70B", kind: "text", vram_q4: 40, reason: "Demande 40 Go de VRAM" }],
      upgrades: [],
    },
  },
];
const VERDICT_SEQUENCE = `(() => { const replies = ${JSON.stringify(VERDICTS)}; let n = 0; return () => replies[Math.min(n++, replies.length - 1)]; })()`;

async function analyze(page, verdictCalls) {
  await page.evaluate(() => document.getElementById("essentialAnalyzeBtn").click());
  await page.waitForFunction((wanted) => window.__fake.calls.filter((call) => call.name === "check_compatibility").length >= wanted, verdictCalls);
  await page.waitForFunction(() => /^Analyse prête/.test(document.getElementById("statusText").textContent));
}

describe("the image verdict", () => {
  test("what ComfyUI's probe reports of its GPU and VRAM confirms them in the verdict beside it", async () => {
    const { page, errors } = await openPage({ probe_comfyui_runtime: answer(COMFYUI.probe), assess_image_readiness: RATING }, GPU_LESS_SCAN);
    try {
      await scanWith(page);
      await page.waitForFunction(() => /Le GPU n'est pas confirmé/.test(document.getElementById("imageReadinessBox").textContent));

      await page.evaluate(() => document.getElementById("probeImageRuntimeBtn").click());
      await page.waitForFunction(() => /NVIDIA GeForce RTX 3060/.test(document.getElementById("imageReadinessBox").textContent));
      assert.match(await text(page, "imageRuntimeProbeResult"), /VRAM libre11 Go \/ 12 Go/);
      const verdict = await text(page, "imageReadinessBox");
      assert.match(verdict, /NVIDIA GeForce RTX 3060 : parcours CUDA reconnu pour ComfyUI\./);
      assert.match(verdict, /12 Go de VRAM : bonne marge estimée/);
      assert.doesNotMatch(verdict, /Le GPU n'est pas confirmé|impossible d'estimer honnêtement la marge|cuda:0|cudaMallocAsync/);
      const requests = await page.evaluate(() => window.__fake.calls.filter((call) => call.name === "assess_image_readiness").map((call) => call.args.request));
      assert.equal(requests.length, 2);
      assert.deepEqual([requests[1].gpu_name, requests[1].vram_gb], ["NVIDIA GeForce RTX 3060", 12]);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("the advice after a measure", () => {
  const cases = [
    {
      name: "a measure without its placement: no 'before the measurement', and a GPU left untold is no ready machine",
      benchmark: UNPLACED_BENCHMARK,
      installed: [],
      headline: "Aucun achat avant preuve supplémentaire",
      action: "Remesurer le placement CPU/GPU",
    },
    {
      name: "the lightest model offered, measured on the CPU: no lighter model to compare",
      benchmark: CPU_BENCHMARK,
      installed: [],
      headline: "Aucun achat avant preuve supplémentaire",
      action: "Garder la configuration actuelle",
    },
    {
      name: "with a lighter model installed, comparing it is the advice",
      benchmark: CPU_BENCHMARK,
      installed: [{ model_name: "qwen2.5", model_tag: "0.5b", size_gb: 0.4, runtime: "ollama" }],
      headline: "Aucun achat avant preuve supplémentaire",
      action: "Comparer un modèle plus léger",
    },
  ];
  for (const item of cases) {
    test(item.name, async () => {
      const scan = { ...GPU_LESS_SCAN, installed_models: [...GPU_LESS_SCAN.installed_models, ...item.installed] };
      const { page, errors } = await openPage({ benchmark_ollama: answer(item.benchmark) }, scan);
      try {
        await scanWith(page);
        await benchmarkStarter(page);
        await page.waitForFunction(() => !document.getElementById("essentialDecision").hidden);
        assert.equal(await text(page, "essentialDecisionHeadline"), item.headline);
        assert.equal(await text(page, "essentialDecisionAction"), item.action);
        const hero = await page.evaluate(() => document.querySelector("#readinessBox .readiness-hero strong")?.textContent ?? "");
        assert.equal(hero, "Benchmark obtenu, runtime à confirmer");
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

describe("the machine verdict", () => {
  test("one count of compatible models, the blocked one shown with its reason, a new analysis asks the service again", async () => {
    const { page, errors } = await openPage({ check_compatibility: VERDICT_SEQUENCE });
    try {
      await analyze(page, 1);
      const home = await text(page, "verdictBox");
      assert.match(home, /3 modèle\(s\) compatibles/);
      assert.equal(await text(page, "modelCount"), "3 modèles");

      assert.equal(await text(page, "blockedCount"), "1 bloqué");
      const blocked = await text(page, "blockedList");
      assert.match(blocked, /Llama 3\.3/);
      assert.match(blocked, /Demande 40 Go de VRAM/);

      // "Relancer l'analyse": the scan, then the service asked for this scan.
      assert.equal(await text(page, "essentialAnalyzeBtn"), "Relancer l'analyse");
      const signalsBefore = await callCount(page, "fetch_content_signals");
      await analyze(page, 2);
      assert.equal(await callCount(page, "scan_machine"), 2);
      assert.equal(await callCount(page, "fetch_content_signals"), signalsBefore + 1);
      assert.match(await text(page, "verdictBox"), /4 modèle\(s\) compatibles/);
      assert.equal(await text(page, "modelCount"), "4 modèles");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("the Commons card", () => {
  test("after the standard test it set up, the card names the placement the measure lacks", async () => {
    const { page, errors } = await openPage({ benchmark_ollama: `() => (${JSON.stringify(UNPLACED_BENCHMARK)})` });
    try {
      await page.evaluate(() => document.getElementById("scanBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Scan termine");
      await page.evaluate(() => document.getElementById("prepareBenchmarkCommonsTestBtn").click());
      await page.waitForFunction(() => /^Test standard préparé pour qwen3:0\.6b/.test(document.getElementById("statusText").textContent));
      await page.evaluate(() => document.getElementById("benchmarkBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Test réussi");

      assert.equal(await text(page, "benchmarkCommonsState"), "mesure non partageable");
      assert.equal(
        await text(page, "benchmarkCommonsBox"),
        "Test standard exclu : allocation CPU/GPU Ollama /api/ps requise. Relance le test quand Ollama indique le placement CPU/GPU du modèle (/api/ps).",
      );
      assert.equal(await page.evaluate(() => document.getElementById("prepareBenchmarkCommonsBtn").disabled), true);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
