// The first-run journey, the first-test report and the runtime readiness.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { firstTestReportText, prepareFlowState, runtimeReadinessState } from "../../src/app/journey/prepare-flow.js";

const RUNTIME = { ollama: { installed: true }, ollama_wsl: { installed: false } };
const scanWith = (...refs) => ({
  name: "PC",
  cpu_name: "CPU",
  ram_gb: 32,
  gpu_name: "GPU",
  vram_gb: 8,
  runtimes: RUNTIME,
  installed_models: refs.map((ref) => ({ model_name: ref.split(":")[0], model_tag: ref.split(":")[1] })),
});
const okBench = (model, extra = {}) => ({ model, success: true, estimated_tokens_per_second: 50, elapsed_ms: 900, output_preview: "Oui.", execution_mode: "auto", ...extra });

describe("prepare flow", () => {
  const cases = [
    ["no scan", { scan: null }, [], {}, "scan requis", "Scanner la machine."],
    ["no Ollama", { scan: { ...scanWith(), runtimes: {} } }, [], {}, "Ollama requis", "Installer Ollama, puis relancer le scan."],
    ["no test model", { scan: scanWith() }, [], {}, "modèle requis", "Installer qwen3:0.6b."],
    ["not measured", { scan: scanWith("qwen3:0.6b") }, [], {}, "benchmark à lancer", "Lancer le benchmark qwen3:0.6b."],
    [
      "second model to install",
      { scan: scanWith("qwen3:0.6b") },
      [okBench("qwen3:0.6b")],
      { recommended: { ref: "Hermes3:8B" } },
      "2e modèle prêt",
      "Installer hermes3:8b pour comparer un vrai modèle adapté à cette machine.",
    ],
    [
      "second model to measure",
      { scan: scanWith("qwen3:0.6b", "hermes3:8b") },
      [okBench("qwen3:0.6b")],
      { recommended: { ref: "hermes3:8b" } },
      "comparaison prête",
      "Benchmarker hermes3:8b pour mesurer le modèle conseillé sur cette machine.",
    ],
    [
      "arena ready with two candidates",
      { scan: scanWith("qwen3:0.6b", "hermes3:8b") },
      [okBench("qwen3:0.6b"), okBench("hermes3:8b")],
      { recommended: { ref: "hermes3:8b" }, arenaCandidates: 2 },
      "Arena prête",
      "Comparer les modèles installés dans l'Arena locale.",
    ],
    [
      "everything done but the report",
      { scan: scanWith("qwen3:0.6b"), markdown: "  " , reportGeneratedAt: 5 },
      [okBench("qwen3:0.6b")],
      { arenaReady: true },
      "rapport prêt",
      "Générer le rapport final de cette machine.",
    ],
    [
      "machine ready",
      { scan: scanWith("qwen3:0.6b"), markdown: "# Rapport", reportGeneratedAt: 5 },
      [okBench("qwen3:0.6b")],
      {},
      "machine prête",
      "Sauvegarder ce PC ou tester un autre modèle.",
    ],
  ];
  for (const [name, state, history, facts, status, next] of cases) {
    test(name, () => {
      const flow = prepareFlowState({ optimisticInstalledModels: [], ...state }, history, facts);
      assert.equal(flow.status, status);
      assert.equal(flow.next, next);
      assert.equal(flow.steps.length, 10);
    });
  }

  test("step texts follow the flags", () => {
    const flow = prepareFlowState({ scan: scanWith("qwen3:0.6b"), optimisticInstalledModels: [] }, [okBench("qwen3:0.6b")], { runtimeLabel: "Ollama 0.9" });
    const texts = Object.fromEntries(flow.steps.map((step) => [step.key, [step.ok, step.text]]));
    assert.deepEqual(texts.ollama, [true, "Ollama 0.9"]);
    assert.deepEqual(texts.benchmark, [true, "50 tok/s"]);
    assert.deepEqual(texts.recommended, [true, "non choisi"]);
    assert.deepEqual(texts.chat, [false, "optionnel"]);
    assert.deepEqual(texts.nivalune, [false, "optionnel"]);
    const before = prepareFlowState({ scan: null }, [], {});
    assert.deepEqual(before.steps.map((step) => step.text).slice(0, 4), ["à lancer", "après scan", "en attente", "en attente"]);
  });
});

describe("first-test report", () => {
  test("with a measured test model", () => {
    const state = { scan: scanWith("qwen3:0.6b"), benchmark: okBench("qwen3:0.6b"), optimisticInstalledModels: [] };
    assert.equal(
      firstTestReportText(state, [], "Ollama 0.9"),
      [
        "Rapport premier test Kelvanor Local Tarvelo",
        "",
        "Machine: PC",
        "CPU: CPU",
        "RAM: 32 Go",
        "GPU: GPU",
        "VRAM: 8 Go",
        "Runtime IA: Ollama 0.9",
        "Modèle test: qwen3:0.6b installé",
        "Benchmark: réussi - 50 tok/s - 900 ms",
        "Réponse: Oui.",
        "",
        "Prochaine étape: relancer le scan, sauvegarder ce PC ou tester un modèle plus ambitieux selon le diagnostic.",
      ].join("\n"),
    );
  });
  test("before a scan, with only a stored result and no preview", () => {
    const lines = firstTestReportText({ scan: null }, [okBench("qwen3:0.6b", { output_preview: "" })]).split("\n");
    assert.equal(lines[2], "Machine: non scannée");
    assert.equal(lines[4], "RAM: --");
    assert.equal(lines[7], "Runtime IA: non détecté");
    assert.equal(lines[9], "Benchmark historique: réussi - 50 tok/s - 900 ms");
    assert.equal(lines[10], "");
    assert.equal(firstTestReportText({ scan: null }, []).split("\n")[9], "Benchmark historique: non lancé");
  });
});

describe("runtime readiness", () => {
  const scanned = { scan: scanWith("qwen3:0.6b"), benchmark: null };
  const cases = [
    ["no scan", { scan: null }, [], {}, "unscanned", "neutral"],
    ["no runtime", { scan: { runtimes: {} } }, [], {}, "missing", "bad"],
    ["GPU proven", scanned, [okBench("qwen3:0.6b")], { evidence: { status: "gpu-proven", gpu_offload_percent: 99.96 } }, "ready", "ok"],
    ["CPU proven where a GPU should help", scanned, [okBench("qwen3:0.6b")], { evidence: { status: "cpu-proven" }, gpuExpected: true }, "cpu-only", "warn"],
    ["automatic without proof", scanned, [okBench("qwen3:0.6b")], { evidence: { status: "automatic-only" } }, "ready", "warn"],
    ["only a CPU run, no GPU expected", scanned, [okBench("qwen3:0.6b", { execution_mode: "cpu" })], {}, "ready", "ok"],
    ["CUDA crash", scanned, [{ model: "qwen3:0.6b", success: false, error: "CUDA error" }], {}, "cuda-blocked", "bad"],
    ["nothing measured", scanned, [], {}, "untested", "neutral"],
  ];
  for (const [name, state, history, options, key, tone] of cases) {
    test(name, () => {
      const readiness = runtimeReadinessState(state, history, options);
      assert.equal(readiness.key, key);
      assert.equal(readiness.tone, tone);
    });
  }
  test("details carry the rate and the offload", () => {
    const readiness = runtimeReadinessState(scanned, [okBench("qwen3:0.6b")], { evidence: { status: "gpu-proven", gpu_offload_percent: 99.96 } });
    assert.equal(readiness.detail, "50 tok/s · 100 % du modèle en VRAM selon Ollama /api/ps.");
  });
});
