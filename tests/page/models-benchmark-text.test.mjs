// How benchmark results are told: errors, outcome, placement, verdicts and
// the card and console lines.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  benchmarkCardLines,
  benchmarkConsoleLines,
  benchmarkMeasurementIsExact,
  benchmarkMeasurementLabel,
  benchmarkMetricDetails,
  benchmarkModelDisplayLabel,
  benchmarkOutcomeLabel,
  benchmarkPlacementVerdict,
  benchmarkPreparedPrompt,
  benchmarkQualityVerdict,
  benchmarkRuntimeSizeLabel,
  benchmarkSpeedLabel,
  benchmarkTimedOut,
  errorMeansTimeout,
  friendlyBenchmarkError,
  friendlyOllamaError,
  isCudaBenchmarkFailure,
  readMeasure,
  unusableMeasureReason,
} from "../../src/app/benchmark/benchmark-text.js";
import { STANDARD_PROMPT } from "../../src/modules/benchmark-proof-engine/core.js";

const STATE = { scan: { vram_gb: 16, ram_gb: 64 }, compatibility: { models: [{ name: "Qwen 3", params: "32B", ollama: "qwen3:32b", vram_q4: 26 }] } };

const ok = (extra = {}) => ({
  model: "qwen3:8b",
  success: true,
  timed_out: false,
  elapsed_ms: 1200,
  estimated_tokens_per_second: 37.5,
  measurement_source: "ollama_api",
  output_preview: "x".repeat(100),
  error: null,
  execution_mode: "auto",
  ...extra,
});

describe("friendly Ollama errors", () => {
  const cases = [
    ["CUDA error: out of memory", "Ollama a planté côté CUDA"],
    ["exit status 0xC0000409", "Ollama a planté côté CUDA"],
    ["Impossible de lancer ollama: No such file or directory (os error 2)", "Ollama n'est pas détecté."],
    ["Ollama stoppe apres 45 secondes.", "Téléchargement interrompu"],
    ["pull model manifest: file does not exist", "Modèle introuvable dans Ollama."],
    ["model 'x' not found", "Modèle introuvable dans Ollama."],
    ["Autre panne <b>", "Autre panne <b>"],
  ];
  for (const [error, start] of cases) {
    test(error, () => assert.ok(friendlyOllamaError(error).startsWith(start), friendlyOllamaError(error)));
  }
});

describe("outcome", () => {
  const cases = [
    ["success", ok(), "Test réussi", false],
    ["timed out by flag", ok({ success: false, timed_out: true }), "Test incomplet · délai dépassé", true],
    ["timed out by text", ok({ success: false, error: "API Ollama WSL stoppée après 45 secondes." }), "Test incomplet · délai dépassé", true],
    ["CUDA crash", ok({ success: false, error: "llama-server process has terminated" }), "Test bloqué · GPU/CUDA", false],
    ["CUDA signal in the preview only", ok({ success: false, error: "", output_preview: "PTX was compiled with an unsupported toolchain" }), "Test bloqué · GPU/CUDA", false],
    ["other failure", ok({ success: false, error: "HTTP 500" }), "Test terminé avec erreur", false],
  ];
  for (const [name, result, label, timedOut] of cases) {
    test(name, () => {
      assert.equal(benchmarkOutcomeLabel(result), label);
      assert.equal(benchmarkTimedOut(result), timedOut);
    });
  }
  test("a CUDA text on a successful run is no failure", () => {
    assert.equal(isCudaBenchmarkFailure(ok({ output_preview: "cuda error" })), false);
  });
  test("backend texts that mean a stopped run", () => {
    for (const text of ["Ollama stoppé", "request timed out", "Délai dépassé", "delai"]) assert.equal(errorMeansTimeout(text), true, text);
    assert.equal(errorMeansTimeout("connexion refusée"), false);
  });
});

describe("friendly benchmark errors", () => {
  test("a heavy model cut by its window is told as offload, not as incompatibility", () => {
    const text = friendlyBenchmarkError(STATE, { model: "qwen3:32b", success: false, timed_out: true, elapsed_ms: 120400 });
    assert.equal(
      text,
      "Qwen 3 32B · qwen3:32b : délai de test atteint après 120 s. Le modèle pèse environ 26 Go pour 16 Go de mémoire GPU disponible et utilise l'offload RAM. Le test est incomplet, pas une preuve d'incompatibilité. Relance « Bench long » ou teste Hermes 3 8B.",
    );
  });
  test("a light model cut by its window; at least one second", () => {
    const text = friendlyBenchmarkError(STATE, { model: "", success: false, timed_out: true, elapsed_ms: 10 });
    assert.ok(text.startsWith("modèle local : délai de test atteint après 1 s avant une réponse complète."), text);
  });
  test("not timed out: the error, else the preview, else an empty output", () => {
    assert.equal(friendlyBenchmarkError(STATE, { success: false, error: "", output_preview: "" }), "Sortie vide");
    assert.equal(friendlyBenchmarkError(STATE, { success: false, error: "", output_preview: "brut" }), "brut");
  });
  test("display labels of the two Hermes identities and of catalog models", () => {
    assert.equal(benchmarkModelDisplayLabel(STATE, "velquorin/nous-hermes2theta-llama3-8b"), "Hermes 3 8B · velquorin/nous-hermes2theta-llama3-8b");
    assert.equal(benchmarkModelDisplayLabel(STATE, "nous-hermes2-mixtral:8x7b"), "Nous Hermes 2 Mixtral 8x7B · nous-hermes2-mixtral:8x7b");
    assert.equal(benchmarkModelDisplayLabel(STATE, "QWEN3:32B"), "Qwen 3 32B · qwen3:32b");
    assert.equal(benchmarkModelDisplayLabel(STATE, "phi4"), "phi4");
  });
});

describe("method, details and placement", () => {
  test("measurement labels and the speed word follow the source, only the API being exact", () => {
    const legacy = "Ancienne mesure locale · méthode non enregistrée";
    const cases = [
      ["ollama_api", "Mesuré par Ollama API", "Débit mesuré"],
      ["ollama_api_estimate", "API Ollama · débit partiellement estimé", "Débit estimé"],
      ["ollama_cli_estimate", "Estimation de secours via Ollama CLI", "Débit estimé"],
      // A run that failed before measuring is no old measure.
      ["unavailable", "Aucune mesure · le test n'a pas abouti", "Débit estimé"],
      ["legacy_history", legacy, "Débit estimé"],
      [undefined, legacy, "Débit estimé"],
      ["constructor", legacy, "Débit estimé"],
      ["OLLAMA_API", legacy, "Débit estimé"],
    ];
    for (const [source, label, speed] of cases) {
      assert.equal(benchmarkMeasurementLabel({ measurement_source: source }), label, String(source));
      assert.equal(benchmarkSpeedLabel({ measurement_source: source }), speed, String(source));
      assert.equal(benchmarkMeasurementIsExact({ measurement_source: source }), source === "ollama_api");
    }
    assert.equal(benchmarkMeasurementLabel(null), legacy);
  });
  test("details list only measured parts", () => {
    assert.equal(
      benchmarkMetricDetails({ load_duration_ms: 120, prompt_tokens_per_second: 200, eval_duration_ms: 0 }),
      "chargement 120 ms · préremplissage 200 tok/s",
    );
    assert.equal(benchmarkMetricDetails({}), "");
  });
  test("sizes in binary gigabytes", () => {
    assert.equal(benchmarkRuntimeSizeLabel(5200000000), "4,8 Go");
    assert.equal(benchmarkRuntimeSizeLabel(0), "");
    assert.equal(benchmarkRuntimeSizeLabel("5200000000"), "");
    assert.equal(benchmarkRuntimeSizeLabel(4 * 1024 ** 3), "4 Go", "a zero decimal is dropped");
    assert.equal(benchmarkRuntimeSizeLabel(1.25 * 1024 ** 3), "1,3 Go", "half rounds up");
    for (const bytes of [Number.NaN, Number.POSITIVE_INFINITY, -1]) assert.equal(benchmarkRuntimeSizeLabel(bytes), "");
  });
  const placements = [
    ["gpu with 0 % reads as whole", { runtime_processor: "gpu", runtime_gpu_offload_percent: 0 }, "Placement mesuré : GPU · 100 % du modèle sur le GPU."],
    [
      "hybrid with footprint",
      { runtime_processor: "HYBRID", runtime_gpu_offload_percent: 62.345, runtime_vram_bytes: 4 * 1024 ** 3, runtime_model_size_bytes: 6.5 * 1024 ** 3 },
      "Placement mesuré : hybride GPU + RAM · 62,3 % du modèle sur le GPU · 4 Go / 6,5 Go placés en VRAM.",
    ],
    ["cpu, offload kept within range", { runtime_processor: "cpu", runtime_gpu_offload_percent: -5 }, "Placement mesuré : CPU/RAM · 0 % du modèle sur le GPU."],
    ["unknown processor", { runtime_processor: "unknown" }, ""],
  ];
  for (const [name, extra, expected] of placements) {
    test(name, () => assert.equal(benchmarkPlacementVerdict({ runtime_evidence_source: "ollama_api_ps", ...extra }), expected));
  }
  test("no placement without the runtime's own evidence", () => {
    assert.equal(benchmarkPlacementVerdict({ runtime_processor: "gpu" }), "");
  });
});

describe("quality verdict", () => {
  const long = "y".repeat(120);
  const cases = [
    ["timed out", ok({ success: false, timed_out: true }), "Qualité non évaluée"],
    ["CUDA", ok({ success: false, error: "CUDA error" }), "Échec benchmark : problème CUDA/Ollama probable"],
    ["failed", ok({ success: false, error: "HTTP 500" }), "Qualité courte : échec ou réponse incomplète"],
    ["slow hybrid", ok({ runtime_processor: "hybrid", runtime_gpu_offload_percent: 40, estimated_tokens_per_second: 5 }), "Verdict d'usage : exécutable avec offload RAM"],
    ["CPU at 5 tok/s even with a long answer", ok({ runtime_processor: "cpu", estimated_tokens_per_second: 5, output_preview: long }), "Verdict d'usage : exécution CPU confirmée"],
    ["fast and complete", ok({ estimated_tokens_per_second: 40, elapsed_ms: 6000, output_preview: ` ${"z".repeat(80)} ` }), "Qualité courte : très bon candidat"],
    ["fast but slow to answer", ok({ estimated_tokens_per_second: 40, elapsed_ms: 6001, output_preview: long }), "Qualité courte : correct pour valider"],
    ["light", ok({ estimated_tokens_per_second: 5, output_preview: "a".repeat(30) }), "Qualité courte : utilisable pour test léger"],
    ["short answer", ok({ estimated_tokens_per_second: 50, output_preview: "ok" }), "Qualité courte : preuve technique obtenue"],
  ];
  for (const [name, result, start] of cases) {
    test(name, () => assert.ok(benchmarkQualityVerdict(STATE, result).startsWith(start), benchmarkQualityVerdict(STATE, result)));
  }
});

describe("card and console", () => {
  test("a successful exact run", () => {
    const result = ok({ load_duration_ms: 120, runtime_evidence_source: "ollama_api_ps", runtime_processor: "gpu", runtime_gpu_offload_percent: 100 });
    assert.deepEqual(benchmarkCardLines(STATE, result), [
      "Test réussi - qwen3:8b",
      "Temps de réponse : 1\u00a0200 ms",
      "Débit mesuré : 37,5 tok/s",
      "Méthode : Mesuré par Ollama API",
      "Détails : chargement 120 ms",
      "Exécution : Automatique GPU/CPU",
      "Placement mesuré : GPU · 100 % du modèle sur le GPU.",
      "Qualité courte : correct pour valider la machine, à comparer avec un modèle plus qualitatif.",
      "x".repeat(100),
    ]);
  });
  test("a failed CPU run tells its friendly error and its mode", () => {
    const result = ok({ success: false, error: "Ollama stoppe apres 45 secondes.", execution_mode: "cpu", measurement_source: "unavailable", output_preview: "" });
    const lines = benchmarkConsoleLines(STATE, result);
    assert.deepEqual(lines.map((line) => line.kind), ["alerte", "bench", "alerte"]);
    assert.equal(lines[1].text, "Temps: 1\u00a0200 ms · Débit estimé: 37,5 tok/s · Aucune mesure · le test n'a pas abouti · Mode: CPU seul");
    assert.ok(lines[2].text.includes("délai de test atteint"));
    assert.equal(benchmarkCardLines(STATE, result)[1], "Temps de réponse : 1\u00a0200 ms - test interrompu");
  });
  test("an empty successful answer reads as an empty output", () => {
    assert.deepEqual(benchmarkConsoleLines(STATE, ok({ output_preview: "" })).at(-1), { kind: "réponse", text: "Sortie vide" });
  });
});

describe("prepared prompt", () => {
  const cases = [
    ["", STANDARD_PROMPT],
    [`  ${STANDARD_PROMPT}  `, STANDARD_PROMPT],
    ["Bonjour", "Bonjour\nRéponse finale uniquement, une phrase courte en français."],
    ["é".repeat(600), `${"é".repeat(500)}\nRéponse finale uniquement, une phrase courte en français.`],
  ];
  for (const [prompt, expected] of cases) {
    test(JSON.stringify(prompt.slice(0, 12)), () => assert.equal(benchmarkPreparedPrompt(prompt, STANDARD_PROMPT), expected));
  }
});

// Measures an Ollama answered without usable data, as the page kept them
// before the backend refused them, and their sound twins.
describe("a measure without output tokens or timings is a failed measure", () => {
  const NO_OUTPUT = "Mesure inutilisable : le modèle n'a renvoyé aucun jeton de sortie.";
  const NO_TIMING = "Mesure inutilisable : Ollama n'a renvoyé aucune durée de génération.";
  const api = (extra) => ok({ eval_count: 60, eval_duration_ms: 1000, total_duration_ms: 1500, ...extra });
  const cases = [
    ["a sound API measure", api({}), ""],
    ["an empty answer at 1,5 M tok/s", api({ output_preview: "", estimated_tokens_per_second: 1551742.7, eval_duration_ms: 0, total_duration_ms: 3 }), NO_OUTPUT],
    ["no output token", api({ eval_count: 0, estimated_tokens: 0 }), NO_OUTPUT],
    ["an API answer without any timing", api({ measurement_source: "ollama_api_estimate", eval_duration_ms: 0, total_duration_ms: 0 }), NO_TIMING],
    ["an estimate that kept Ollama's total time", api({ measurement_source: "ollama_api_estimate", eval_duration_ms: 0 }), ""],
    ["the command line's estimate, timed by its run", api({ measurement_source: "ollama_cli_estimate", eval_duration_ms: 0, total_duration_ms: 0 }), ""],
    ["a failed run stays as it is", api({ success: false, output_preview: "", error: "x" }), ""],
  ];
  for (const [name, result, reason] of cases) {
    test(name, () => {
      assert.equal(unusableMeasureReason(result), reason);
      const read = readMeasure(result);
      if (!reason) {
        assert.equal(read, result);
        return;
      }
      assert.equal(read.success, false);
      assert.equal(read.error, reason);
      assert.equal(read.estimated_tokens_per_second, 0);
      assert.notEqual(benchmarkOutcomeLabel(read), "Test réussi");
    });
  }
});
