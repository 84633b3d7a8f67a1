import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { buildMeasuredDecision, explainBottleneck } from "../../src/modules/benchmark-proof-engine/core.js";
import { exactBenchmark, protocolOf, scan } from "./support/proof-fixtures.mjs";

const explain = (benchmark, extra = {}) => explainBottleneck({ benchmark, scan: scan(), ...extra });

describe("bottleneck explainer: primary cause", () => {
  const placements = [
    ["hybrid 69.9 %", { runtime_processor: "hybrid", runtime_gpu_offload_percent: 69.9 }, "vram_capacity", "conditional_vram"],
    ["hybrid 70 %", { runtime_processor: "hybrid", runtime_gpu_offload_percent: 70 }, "vram_headroom", "measure_first"],
    ["hybrid 95 %", { runtime_processor: "hybrid", runtime_gpu_offload_percent: 95 }, "no_observed_hardware_bottleneck", "no_buy"],
    ["gpu at 0 % with VRAM", { runtime_gpu_offload_percent: 0 }, "runtime_backend", "measure_first"],
    ["cpu with VRAM", { runtime_processor: "cpu", runtime_gpu_offload_percent: 0 }, "runtime_backend", "measure_first"],
    ["no /api/ps", { runtime_evidence_source: "ollama_api" }, "allocation_unknown", "measure_first"],
    ["processor unknown", { runtime_processor: "metal" }, "allocation_unknown", "measure_first"],
  ];
  for (const [name, change, key, purchase] of placements) {
    test(name, () => {
      const result = explain(exactBenchmark(change));
      assert.equal(result.primary.key, key);
      assert.equal(result.purchase.key, purchase);
    });
  }

  test("CPU run on a machine without VRAM is CPU execution", () => {
    for (const vram of [0, undefined]) {
      const result = explainBottleneck({ benchmark: exactBenchmark({ runtime_processor: "cpu" }), scan: scan({ vram_gb: vram }) });
      assert.equal(result.primary.key, "cpu_execution");
    }
    const idle = explain(exactBenchmark({ runtime_processor: "cpu" }));
    assert.equal(idle.primary.label, "GPU détecté mais non utilisé");
  });

  test("vram capacity statement names the measured share", () => {
    const result = explain(exactBenchmark({ runtime_processor: "hybrid", runtime_gpu_offload_percent: 42.5 }));
    assert.equal(result.primary.statement, "Seulement 42.5 % du modèle est placé sur le GPU ; l'offload RAM est important.");
    assert.ok(result.facts.includes("Placement Ollama mesuré : hybrid · 42.5 % GPU."));
  });

  test("failed runs: runtime error words versus anything else", () => {
    const cuda = explain(exactBenchmark({ success: false, error: "CUDA error: out of memory" }));
    assert.equal(cuda.primary.key, "runtime_backend");
    assert.equal(cuda.primary.confidence, "medium");
    assert.deepEqual(cuda.facts, ["Le benchmark a échoué : CUDA error: out of memory"]);
    const timeout = explain(exactBenchmark({ success: false, error: "timeout" }));
    assert.equal(timeout.primary.key, "unknown");
    assert.deepEqual(timeout.next_tests, ["Relancer le même benchmark jusqu'à obtenir les métriques exactes Ollama API."]);
    assert.deepEqual(explain(exactBenchmark({ success: false })).facts, ["Le benchmark a échoué."]);
  });

  test("an estimate is named as not exact", () => {
    const result = explain(exactBenchmark({ measurement_source: "ollama_cli_estimate" }));
    assert.deepEqual(result.facts, ["La méthode ollama_cli_estimate n'est pas une mesure Ollama API exacte."]);
  });

  test("no benchmark: two unknowns and one next test", () => {
    const result = explainBottleneck({});
    assert.equal(result.primary.key, "unknown");
    assert.equal(result.purchase.key, "measure_first");
    assert.equal(result.unknowns.length, 2);
    assert.equal(result.next_tests.length, 1);
  });

  test("a blocked preflight wins over an exact benchmark", () => {
    const result = explain(exactBenchmark(), { preflight: { verdict: "blocked", blockers: ["  Espace libre\ninsuffisant  "] } });
    assert.equal(result.primary.key, "storage_capacity");
    assert.equal(result.primary.statement, "Espace libre insuffisant");
    assert.deepEqual(result.facts, ["Préflight bloqué : Espace libre insuffisant"]);
  });

  test("thermal signal replaces only an unproven primary cause", () => {
    const hot = scan({ raw_scan: { gpu_probe: { throttle_reason: "HW Thermal Slowdown" }, memory_probe: { module_count: 2 } } });
    const clear = explainBottleneck({ benchmark: exactBenchmark(), scan: hot });
    assert.equal(clear.primary.key, "thermal_throttling");
    assert.equal(clear.purchase.key, "cooling_before_compute");
    assert.ok(clear.unknowns.includes("Plusieurs modules RAM ne prouvent pas le dual channel ni un goulot de bande passante."));
    const limited = explainBottleneck({ benchmark: exactBenchmark({ runtime_processor: "hybrid", runtime_gpu_offload_percent: 50 }), scan: hot });
    assert.equal(limited.primary.key, "vram_capacity");
  });

  test("a temperature alone is only an unknown", () => {
    const result = explainBottleneck({ benchmark: exactBenchmark(), scan: scan(), doctor: { gpu: { temperature_c: 71 } } });
    assert.equal(result.primary.key, "no_observed_hardware_bottleneck");
    assert.ok(result.unknowns.includes("Une température instantanée seule ne prouve pas un throttling."));
  });
});

const comparableTrend = (overall, episode = {}) => ({
  reference_available: true,
  comparison: {
    comparable: true,
    overall,
    confidence: "high",
    metrics: [{ key: "generation_tokens_per_second", delta_percent: -12.5 }],
    changed_facts: [{ label: "Pilote GPU", before: "551.23", after: "560.70" }],
    possible_causes: ["pilote"],
  },
  episode: { consecutive_regression_runs: 1, confirmation_threshold: 2, ...episode },
});

describe("measured decision", () => {
  const decide = (benchmark, trend) => {
    const protocol = protocolOf(benchmark);
    return buildMeasuredDecision({ benchmark, protocol, bottleneck: explain(benchmark), trend });
  };

  test("nothing measured", () => {
    const decision = buildMeasuredDecision({});
    assert.equal(decision.status, "measurement_required");
    assert.deepEqual(decision.fact, { label: "Mesure requise", statement: "Aucun benchmark local exact n'est disponible." });
    assert.equal(decision.trend.key, "baseline_missing");
    assert.equal(decision.evidence.tokens_per_second, null);
  });

  test("advice whose premise no longer holds is not given", () => {
    const noVram = scan({ vram_gb: undefined });
    const cases = [
      // [name, benchmark fields, lighter model offered, headline, action label]
      ["no placement: the measure exists, a test is missing", { runtime_evidence_source: "ollama_api" }, true, "Aucun achat avant preuve supplémentaire", "Remesurer le placement CPU/GPU"],
      ["CPU, a lighter model offered", { runtime_processor: "cpu", runtime_gpu_offload_percent: 0 }, true, "Aucun achat avant preuve supplémentaire", "Comparer un modèle plus léger"],
      ["CPU, already the lightest", { runtime_processor: "cpu", runtime_gpu_offload_percent: 0 }, false, "Aucun achat avant preuve supplémentaire", "Garder la configuration actuelle"],
    ];
    for (const [name, fields, lighter, headline, label] of cases) {
      const benchmark = exactBenchmark(fields);
      const input = { benchmark, scan: noVram, lighter_model_available: lighter };
      const explainer = explainBottleneck(input);
      const decision = buildMeasuredDecision({ ...input, protocol: protocolOf(benchmark), bottleneck: explainer });
      assert.equal(decision.headline, headline, name);
      assert.equal(explainer.purchase.headline, headline, name);
      assert.equal(decision.action.label, label, name);
      assert.equal(explainer.next_tests.some((line) => line.includes("plus léger")), label === "Comparer un modèle plus léger", name);
    }
    // An explainer stored before this rule still carries the old words; the
    // measured decision built from it does not repeat them.
    const benchmark = exactBenchmark({ runtime_evidence_source: "ollama_api" });
    const stored = { ...explainBottleneck({ benchmark, scan: noVram }), purchase: { key: "measure_first", headline: "Ne rien acheter avant la mesure", summary: "x" } };
    assert.equal(buildMeasuredDecision({ benchmark, protocol: protocolOf(benchmark), bottleneck: stored }).headline, "Aucun achat avant preuve supplémentaire");
    // Without any measure the words hold.
    assert.equal(explainBottleneck({}).purchase.headline, "Ne rien acheter avant la mesure");
  });

  test("full GPU placement and no reference: no change, keep the machine", () => {
    const decision = decide(exactBenchmark(), undefined);
    assert.equal(decision.status, "no_change");
    assert.equal(decision.action.key, "keep_current_machine");
    assert.equal(decision.purchase.key, "no_buy");
    assert.equal(decision.fact.statement, "Débit Ollama API mesuré : 42.5 tok/s.");
    assert.equal(decision.generated_at, "2026-07-01T10:00:00.000Z");
    assert.equal(decision.limitations[2], "Aucune projection de performance future n'est incluse.");
  });

  test("a single comparable regression asks for confirmation", () => {
    const decision = decide(exactBenchmark(), comparableTrend("regression"));
    assert.equal(decision.status, "regression_to_confirm");
    assert.equal(decision.action.key, "confirm_regression");
    assert.equal(decision.purchase.key, "no_buy_single_regression");
    assert.equal(decision.trend.label, "Baisse mesurée à confirmer");
    assert.equal(decision.trend.delta_percent, -12.5);
    assert.deepEqual(decision.trend.changed_facts, ["Pilote GPU : 551.23 -> 560.70"]);
    assert.equal(decision.limitations[2], "La tendance doit être confirmée par un nouveau run comparable.");
  });

  test("a confirmed regression with a VRAM cause keeps the smaller-model action", () => {
    const benchmark = exactBenchmark({ runtime_processor: "hybrid", runtime_gpu_offload_percent: 50 });
    const decision = decide(benchmark, comparableTrend("regression", { consecutive_regression_runs: 2, confirmed: true }));
    assert.equal(decision.status, "regression_confirmed");
    assert.equal(decision.action.key, "compare_smaller_model");
    assert.equal(decision.purchase.key, "no_buy_confirmed_regression_without_cause");
    assert.equal(decision.trend.label, "Baisse confirmée par 2 mesures");
  });

  test("a confirmation claimed below the threshold is not believed", () => {
    const decision = decide(exactBenchmark(), comparableTrend("regression", { consecutive_regression_runs: 1, confirmed: true }));
    assert.equal(decision.trend.episode.confirmed, false);
    assert.equal(decision.trend.key, "regression_signal");
  });

  const thresholds = [
    [9, 5],
    [1, 2],
    [undefined, 2],
    [3.7, 3],
  ];
  for (const [given, expected] of thresholds) {
    test(`episode threshold ${given} becomes ${expected}`, () => {
      const decision = decide(exactBenchmark(), comparableTrend("stable", { confirmation_threshold: given }));
      assert.equal(decision.trend.episode.confirmation_threshold, expected);
    });
  }

  test("a confirmed regression without cause shows the investigation's control test", () => {
    const investigation = {
      schema: "kelvanor.regression_investigation.v1",
      trend_confirmed: true,
      control_test: { key: "single_variable_control_run", label: "Tester une seule variable", instruction: "Une seule." },
    };
    const decision = decide(exactBenchmark(), comparableTrend("regression", { consecutive_regression_runs: 2, confirmed: true, investigation }));
    assert.equal(decision.action.key, "inspect_changed_facts_then_control_run");
    assert.equal(decision.action.label, "Tester une seule variable");
    assert.equal(decision.action.control_test.key, "single_variable_control_run");
    assert.equal(decision.action.mutates_machine, false);
  });

  test("an incomparable trend suspends the verdict", () => {
    const trend = { reference_available: true, comparison: { comparable: false, blockers: ["prompt différent", "prompt différent"] } };
    const decision = decide(exactBenchmark(), trend);
    assert.equal(decision.status, "comparison_suspended");
    assert.equal(decision.action.key, "restore_comparable_conditions");
    assert.deepEqual(decision.trend.blockers, ["prompt différent", "prompt différent"]);
  });
});
