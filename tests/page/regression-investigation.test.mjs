import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { buildRegressionInvestigation, normalizeRegressionInvestigation } from "../../src/modules/benchmark-proof-engine/core.js";

function run({ driverChanged = true, bounded = true, offload = false } = {}) {
  const changed_facts = driverChanged ? [{ key: "gpu_driver", label: "Pilote GPU", before: "551.23", after: "560.70" }] : [];
  const metrics = [{ key: "generation_tokens_per_second", label: "Génération", unit: "tok/s", status: "regression", delta_percent: -14.24 }];
  if (offload) metrics.push({ key: "gpu_offload_percent", label: "Offload GPU", unit: "points", status: "watch", delta: -20 });
  return {
    comparison: { comparable: true, overall: "regression", changed_facts, metrics },
    environment_frozen: true,
    environment_time_bounded: bounded,
  };
}

function investigate({ consecutive = 2, confirmed = true, runs = [run(), run()], baselineBounded = true, comparison } = {}) {
  return buildRegressionInvestigation({
    episode: { confirmation_threshold: 2, consecutive_regression_runs: consecutive, confirmed },
    comparison: comparison ?? { comparable: true, overall: "regression" },
    baseline_environment_frozen: true,
    baseline_environment_time_bounded: baselineBounded,
    comparisons: runs,
  });
}

describe("regression investigation", () => {
  test("one regression: repeat first, no hypothesis", () => {
    const result = investigate({ consecutive: 1, confirmed: false, runs: [run()] });
    assert.equal(result.status, "repeat_required");
    assert.equal(result.trend_confirmed, false);
    assert.equal(result.control_test.key, "repeat_exact_protocol");
    assert.deepEqual(result.hypotheses, []);
  });

  test("driver changed on both confirmed runs: correlated, never proven", () => {
    const result = investigate();
    assert.equal(result.status, "control_test_ready");
    assert.equal(result.control_test.key, "single_variable_control_run");
    assert.equal(result.control_test.fresh_scan_required, true);
    assert.equal(result.hypotheses[0].key, "driver_runtime_change");
    assert.deepEqual(result.hypotheses[0].evidence, ["Pilote GPU 551.23 -> 560.70"]);
    assert.deepEqual(result.observed_changes[0], {
      key: "gpu_driver",
      label: "Pilote GPU",
      before: "551.23",
      after: "560.70",
      observed_runs: 2,
      required_runs: 2,
      persistence: "persistent",
      cause_proven: false,
    });
    assert.equal(result.recurring_signals[0].latest_delta, -14.2);
    assert.equal(result.purchase.justified, false);
  });

  test("an old baseline scan: no change collected, fresh environment required", () => {
    const result = investigate({ baselineBounded: false });
    assert.deepEqual(result.observed_changes, []);
    assert.equal(result.status, "fresh_environment_required");
    assert.equal(result.hypotheses[0].key, "environment_evidence_incomplete");
    assert.ok(result.hypotheses[0].evidence.includes("baseline temporelle : non"));
  });

  test("nothing changed on complete environments: unobserved condition only", () => {
    const result = investigate({ runs: [run({ driverChanged: false }), run({ driverChanged: false })] });
    assert.deepEqual(result.hypotheses.map((h) => h.key), ["unobserved_runtime_condition"]);
  });

  test("a change on one of two runs is partial and raises nothing", () => {
    const result = investigate({ runs: [run({ driverChanged: false }), run()] });
    assert.equal(result.observed_changes[0].persistence, "partial");
    assert.ok(!result.hypotheses.some((h) => h.key === "driver_runtime_change"));
  });

  test("a persistent offload signal is reported as measured, not as cause", () => {
    const result = investigate({ runs: [run({ offload: true }), run({ offload: true })] });
    const shift = result.hypotheses.find((h) => h.key === "gpu_allocation_shift");
    assert.deepEqual(shift.evidence, ["Offload GPU 2/2"]);
    assert.equal(shift.confidence, "measured_signal_not_cause");
  });

  test("an incomparable current run suspends even a claimed confirmation", () => {
    const result = investigate({ comparison: { comparable: false } });
    assert.equal(result.status, "comparison_suspended");
    assert.equal(result.control_test.key, "restore_exact_protocol");
  });

  test("a claimed confirmation without enough runs is refused", () => {
    const result = investigate({ runs: [run()] });
    assert.equal(result.trend_confirmed, false);
  });

  test("stable and improved reset the episode", () => {
    assert.equal(investigate({ confirmed: false, consecutive: 0, comparison: { comparable: true, overall: "improved" } }).status, "episode_reset");
  });
});

describe("normalising a stored investigation", () => {
  test("another schema gives null", () => {
    assert.equal(normalizeRegressionInvestigation({ schema: "kelvanor.regression_investigation.v2" }), null);
    assert.equal(normalizeRegressionInvestigation(null), null);
  });
  test("lists are capped and flags forced back", () => {
    const stored = buildRegressionInvestigation({});
    stored.observed_changes = Array.from({ length: 7 }, (_, i) => ({ key: `k${i}`, cause_proven: true, observed_runs: -3 }));
    stored.control_test = { ...stored.control_test, machine_mutation_started: true, exact_protocol_required: false };
    const normalized = normalizeRegressionInvestigation(stored);
    assert.equal(normalized.observed_changes.length, 6);
    assert.equal(normalized.observed_changes[0].cause_proven, false);
    assert.equal(normalized.observed_changes[0].observed_runs, 0);
    assert.equal(normalized.control_test.machine_mutation_started, false);
    assert.equal(normalized.control_test.exact_protocol_required, false);
  });
});
