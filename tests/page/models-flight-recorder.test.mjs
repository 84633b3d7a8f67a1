// Flight recorder: captures of this machine only, the metric rules, what
// blocks a verdict, the regression episode and the Markdown.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { buildRegressionInvestigation } from "../../src/modules/benchmark-proof-engine/regression.js";
import {
  compareFlightRecorderCaptures,
  flightRecorderCapture,
  flightRecorderMarkdown,
  performanceEpisode,
  performanceTrend,
  readFlightRecorderStore,
  storeWithReference,
} from "../../src/app/flight-recorder/flight-recorder-text.js";
import { benchmarkEnvironmentSnapshot } from "../../src/app/proof/stamping.js";

const scan = { machine_key: "m1", name: "Poste", os_name: "Debian", cpu_name: "CPU", ram_gb: 32, gpu_name: "GPU", vram_gb: 12 };
const facts = {
  scan,
  protocolSchema: "kelvanor.benchmark_protocol.v2",
  runtimeFor: () => "native",
  activeProfile: () => null,
  release: { app_version: "1", build_id: "b1", source_commit: "c" },
  hardwareSource: "",
  now: 0,
};
const protocols = () => ({ comparable: true, blockers: [] });

function record(fields = {}) {
  return {
    model: "qwen3:8b",
    success: true,
    machine_key: "m1",
    measurement_source: "ollama_api",
    runtime_evidence_source: "ollama_api_ps",
    estimated_tokens_per_second: 40,
    prompt_tokens_per_second: 400,
    load_duration_ms: 1000,
    gpu_offload_percent: 100,
    created_at_ms: 1000,
    ...fields,
  };
}
const capture = (fields) => flightRecorderCapture(record(fields), facts);
const statusOf = (comparison, key) => comparison.metrics.find((metric) => metric.key === key)?.status;

describe("captures", () => {
  test("only a success of the scanned machine is captured; a command-line estimate has low trust", () => {
    assert.equal(capture({ machine_key: "other" }), null);
    assert.equal(capture({ success: false }), null);
    assert.equal(flightRecorderCapture(record(), { ...facts, scan: { ...scan, machine_key: "" } }), null);
    assert.equal(capture({}).trust.level, "high");
    assert.equal(capture({ runtime_evidence_source: "" }).trust.level, "mixed");
    assert.equal(capture({ measurement_source: "ollama_cli_estimate" }).trust.level, "low");
  });
});

describe("comparison", () => {
  test("metric rules", () => {
    const cases = [
      [{ estimated_tokens_per_second: 35 }, "generation_tokens_per_second", "watch"],
      [{ estimated_tokens_per_second: 31 }, "generation_tokens_per_second", "regression"],
      [{ estimated_tokens_per_second: 45 }, "generation_tokens_per_second", "improved"],
      [{ load_duration_ms: 1300 }, "load_duration_ms", "watch"],
      [{ load_duration_ms: 600 }, "load_duration_ms", "improved"],
      [{ gpu_offload_percent: 85 }, "gpu_offload_percent", "watch"],
      [{ gpu_offload_percent: 60 }, "gpu_offload_percent", "regression"],
    ];
    for (const [fields, key, expected] of cases) {
      const comparison = compareFlightRecorderCaptures(capture({}), capture({ created_at_ms: 2000, ...fields }), protocols);
      assert.equal(statusOf(comparison, key), expected, JSON.stringify(fields));
    }
    const regression = compareFlightRecorderCaptures(capture({}), capture({ estimated_tokens_per_second: 31 }), protocols);
    assert.equal(regression.headline, "Régression locale détectée");
    assert.equal(regression.metrics[0].delta_percent, -22.5);
  });
  test("another autopilot tuning suspends the verdict; every metric is informational", () => {
    const comparison = compareFlightRecorderCaptures(capture({}), capture({ tuning: { num_ctx: 2048 }, estimated_tokens_per_second: 20 }), protocols);
    assert.equal(comparison.overall, "not_comparable");
    assert.deepEqual(comparison.blockers, ["réglage Autopilot différent"]);
    assert.ok(comparison.metrics.every((metric) => metric.status === "informational"));
    assert.equal(comparison.statement, "Pas de verdict de régression : réglage Autopilot différent.");
    const protocol = compareFlightRecorderCaptures(capture({}), capture({}), () => ({ comparable: false, blockers: [] }));
    assert.deepEqual(protocol.blockers, ["protocole v2 différent"]);
  });
});

describe("changed facts read from the environment stamping freezes", () => {
  const doctor = {
    gpu: {
      driver_version: "576.80",
      cuda_version: "12.9",
      rocm_version: "6.1",
      vulkan_version: "1.3.280",
      performance_state: "P2",
      rebar_status: "enabled",
      pcie_link_width_current: 16,
      pcie_link_width_max: 16,
    },
    runtime: { driver_intelligence: { matrix_version: "2026.1", backend: { recommended: "cuda" } } },
  };
  const stampedCapture = (at, gpu = {}, ollamaVersion = "0.31.1") => {
    const protocol = { binding: { runtime: "native", ollama_version: ollamaVersion } };
    const run = record({ created_at_ms: at });
    const environment = benchmarkEnvironmentSnapshot(run, protocol, { observed_at_ms: at - 1000 }, { ...doctor, gpu: { ...doctor.gpu, ...gpu } });
    return capture({ created_at_ms: at, performance_environment_v1: environment });
  };
  const reference = stampedCapture(10_000);

  test("every fact of the frozen GPU and runtime reaches the capture", () => {
    assert.deepEqual(reference.environment, {
      gpu_driver: "576.80",
      cuda_driver_max: "12.9",
      rocm_version: "6.1",
      vulkan_version: "1.3.280",
      runtime_driver_matrix: "2026.1",
      recommended_gpu_backend: "cuda",
      performance_state: "P2",
      rebar_status: "enabled",
      pcie_link: "x16/x16",
      ollama_version: "0.31.1",
    });
  });

  test("a change of each fact is listed; a driver or runtime change is a possible cause", () => {
    const driverCause = "Le pilote ou le runtime GPU a changé ; c'est une cause possible, pas une causalité démontrée.";
    const ollamaCause = "La version d'Ollama a changé et peut expliquer une partie de l'écart.";
    const cases = [
      [{ driver_version: "577.10" }, "0.31.1", "gpu_driver", "576.80", "577.10", driverCause],
      [{ cuda_version: "13.0" }, "0.31.1", "cuda_driver_max", "12.9", "13.0", driverCause],
      [{ rocm_version: "6.2" }, "0.31.1", "rocm_version", "6.1", "6.2", driverCause],
      [{ vulkan_version: "1.4.0" }, "0.31.1", "vulkan_version", "1.3.280", "1.4.0", driverCause],
      [{}, "0.32.0", "ollama_version", "0.31.1", "0.32.0", ollamaCause],
      [{ performance_state: "P8" }, "0.31.1", "performance_state", "P2", "P8", null],
      [{ rebar_status: "disabled" }, "0.31.1", "rebar_status", "enabled", "disabled", null],
      [{ pcie_link_width_current: 8 }, "0.31.1", "pcie_link", "x16/x16", "x8/x16", null],
    ];
    for (const [gpu, ollamaVersion, key, before, after, cause] of cases) {
      const current = stampedCapture(50_000, { ...gpu, temperature_c: null }, ollamaVersion);
      const comparison = compareFlightRecorderCaptures(reference, current, protocols);
      assert.equal(comparison.environment_evidence.complete, true, key);
      assert.deepEqual(
        comparison.changed_facts.map((fact) => [fact.key, fact.before, fact.after]),
        [[key, before, after]],
        key,
      );
      assert.deepEqual(comparison.possible_causes, cause ? [cause] : [], key);
    }
  });

  test("an environment recorded with its facts at the top level is still read", () => {
    const flat = { schema: "kelvanor.benchmark_environment.v1", frozen: true, gpu_driver: "570.10", ollama_version: "0.30.0" };
    const old = capture({ performance_environment_v1: flat });
    assert.equal(old.environment.gpu_driver, "570.10");
    assert.equal(old.environment.ollama_version, "0.30.0");
  });
});

describe("episode", () => {
  const run = (at, rate) => ({ capture: capture({ created_at_ms: at, estimated_tokens_per_second: rate }), current: false });
  const compare = (reference, current) => compareFlightRecorderCaptures(reference, current, protocols);
  const episodeOf = (rates) => {
    const series = rates.map((rate, index) => run(1000 * (index + 1), rate));
    series.at(-1).current = true;
    return performanceEpisode({
      baseline: series[0].capture,
      current: series.at(-1).capture,
      series,
      policy: "oldest_strictly_comparable",
      compare,
      investigate: buildRegressionInvestigation,
    });
  };
  test("two regressions in a row confirm it; a stable run in between resets the count", () => {
    const cases = [
      [[40, 30], 1, false],
      [[40, 30, 30], 2, true],
      [[40, 30, 40, 30], 1, false],
    ];
    for (const [rates, consecutive, confirmed] of cases) {
      const episode = episodeOf(rates);
      assert.equal(episode.consecutive_regression_runs, consecutive, rates.join(","));
      assert.equal(episode.confirmed, confirmed, rates.join(","));
      assert.equal(episode.cause_proven, false);
    }
  });
  test("the trend takes the oldest strictly comparable earlier run", () => {
    const series = [run(1000, 40), run(2000, 38), run(3000, 30)];
    series[2].current = true;
    const trend = performanceTrend({ current: series[2].capture, activeReference: null, series, compare, investigate: buildRegressionInvestigation });
    assert.equal(trend.source, "previous_local_measurement_fixed_baseline");
    assert.equal(trend.reference.captured_at_ms, 1000);
    assert.equal(trend.reference_available, true);
    assert.equal(performanceTrend({ current: null }).source, "none");
  });
});

describe("store and Markdown", () => {
  test("references are capped at 40, newest first and active for their binding", () => {
    let store = readFlightRecorderStore("{bad");
    for (let index = 0; index < 41; index += 1) store = storeWithReference(store, capture({ created_at_ms: index }), 5000 + index);
    assert.equal(store.references.length, 40);
    assert.equal(store.active_by_binding["m1|qwen3:8b"], store.references[0].id);
    assert.equal(store.references[0].id, "flight-5040-41");
  });
  test("without and with a reference", () => {
    assert.equal(flightRecorderMarkdown({ reference: null }), "## Flight Recorder\n\n- Aucune référence locale définie.");
    const reference = { id: "r", capture: capture({}) };
    const current = capture({ created_at_ms: 2000, estimated_tokens_per_second: 31 });
    const comparison = compareFlightRecorderCaptures(reference.capture, current, protocols);
    const lines = flightRecorderMarkdown({ reference, current, comparison, investigation: null }).split("\n");
    assert.ok(lines.includes("- Verdict: Régression locale détectée"));
    assert.ok(lines.includes("- Génération: 40 -> 31 tok/s (-22,5 %, regression)"));
    assert.equal(lines.at(-1), "- Limite: Le verdict compare des mesures locales comparables ; les causes restent des hypothèses sauf preuve explicite.");
  });
});
