// Model autopilot: the three tunings of a machine, the campaign budget, the
// scores per usage profile, and the stored bindings with one step back.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  modelAutopilotActiveProfile,
  modelAutopilotBudgetMinutes,
  modelAutopilotCandidates,
  modelAutopilotConfirmationText,
  modelAutopilotFailedRecord,
  modelAutopilotRecord,
  modelAutopilotSnapshot,
  modelAutopilotTimeout,
  readModelAutopilotStore,
  sameAutopilotProfile,
  scoreModelAutopilotResults,
  storeAfterRollback,
  storeWithAppliedProfile,
} from "../../src/app/autopilot/autopilot-text.js";

const tunings = (candidates) => candidates.map(({ tuning }) => [tuning.num_ctx, tuning.num_batch, tuning.num_thread]);

describe("candidate tunings", () => {
  test("from the machine and the model size", () => {
    assert.deepEqual(tunings(modelAutopilotCandidates({ ram_gb: 16, vram_gb: 8, cpu_cores: 12 }, 4.7)), [
      [2048, 128, 8],
      [4096, 256, 12],
      [6144, 128, 12],
    ]);
    assert.deepEqual(tunings(modelAutopilotCandidates({ ram_gb: 8, vram_gb: 0 }, 0.5)), [
      [2048, 128, 4],
      [3072, 128, 4],
      [4096, 128, 4],
    ]);
    // A model that takes most of the RAM is constrained too; cores stay within 1..64.
    assert.deepEqual(tunings(modelAutopilotCandidates({ ram_gb: 32, vram_gb: 24, cpu_cores: 128 }, 21)), [
      [2048, 128, 8],
      [3072, 256, 12],
      [4096, 128, 16],
    ]);
  });
  test("the budget is three limits of at least 55 s, in whole minutes, in the question and the tile alike", () => {
    const cases = [
      [45, 3],
      [90, 5],
      [120, 6],
    ];
    for (const [limit, minutes] of cases) {
      const budget = modelAutopilotBudgetMinutes(modelAutopilotTimeout(limit));
      assert.equal(budget, minutes, String(limit));
      assert.ok(modelAutopilotConfirmationText(3, "m", budget).includes(`Budget maximum : ${minutes} minutes.`));
    }
  });
});

describe("scoring", () => {
  const candidates = modelAutopilotCandidates({ ram_gb: 16, vram_gb: 8, cpu_cores: 12 }, 4.7);
  const record = (index, rate, prompt, preview = "AUTO-42 | VRAM | ok") =>
    modelAutopilotRecord(
      { model: "m", success: true, estimated_tokens_per_second: rate, prompt_tokens_per_second: prompt, output_preview: preview },
      candidates[index],
      { machineKey: "k", runtime: "native" },
    );
  const scores = (results, profile) => scoreModelAutopilotResults(results, profile).results.map((item) => item.autopilot_score);

  test("each usage profile weighs speed and context its own way", () => {
    const results = [record(0, 60, 300), record(1, 50, 250), record(2, 40, 200)];
    const cases = [
      ["portable", [100, 73, 60], "fast"],
      ["memory", [67, 77, 87], "quality"],
      ["polyvalent", [85, 90, 65], "balanced"],
    ];
    for (const [profile, expected, winner] of cases) {
      assert.deepEqual(scores(results, profile), expected, profile);
      assert.equal(scoreModelAutopilotResults(results, profile).recommended.autopilot_profile, winner, profile);
    }
  });
  test("an answer without AUTO-42 still succeeds with the proof weight 0.4", () => {
    const plain = record(0, 60, 300, "VRAM seulement");
    assert.equal(plain.autopilot_proof_ok, false);
    assert.equal(scores([plain], "portable")[0], 94);
  });
  test("all three failed: nothing is recommended", () => {
    const failed = candidates.map((candidate) => modelAutopilotFailedRecord(candidate, { model: "m", error: "benchmark_cancelled_by_user: non", elapsedMs: 3 }));
    const scored = scoreModelAutopilotResults(failed, "polyvalent");
    assert.equal(scored.recommended, null);
    assert.deepEqual(scored.results.map((item) => item.autopilot_score), [0, 0, 0]);
  });
});

describe("bindings", () => {
  const candidates = modelAutopilotCandidates({ ram_gb: 16, vram_gb: 8, cpu_cores: 12 }, 4.7);
  const recommended = (index) =>
    modelAutopilotRecord({ model: "m", success: true, estimated_tokens_per_second: 40 }, candidates[index], { machineKey: "k", runtime: "native" });
  const key = "k|native|m";

  test("applying twice keeps one step back; rollback restores it, then the next one removes the binding", () => {
    let store = readModelAutopilotStore("not json");
    const first = modelAutopilotActiveProfile(recommended(0), "2026-12-17T06:00:00.000Z");
    store = storeWithAppliedProfile(store, key, { machineKey: "k", model: "M", runtime: "native", active: first });
    const second = modelAutopilotActiveProfile(recommended(1), "2026-12-17T06:05:00.000Z");
    store = storeWithAppliedProfile(store, key, { machineKey: "k", model: "M", runtime: "native", active: second });
    assert.equal(store.profiles[key].previous.key, "fast");
    assert.equal(store.profiles[key].active.key, "balanced");

    const back = storeAfterRollback(store, key);
    assert.equal(back.restored.key, "fast");
    assert.equal(back.store.profiles[key].rollback_available, false);
    assert.equal(storeAfterRollback(back.store, key), null);

    const single = storeWithAppliedProfile(readModelAutopilotStore(""), key, { machineKey: "k", model: "m", runtime: "native", active: first });
    const removed = storeAfterRollback(single, key);
    assert.equal(removed.restored, null);
    assert.deepEqual(removed.store.profiles, {});
  });
  test("a store of another schema reads as empty; the same tuning in another order is the same profile", () => {
    assert.deepEqual(readModelAutopilotStore(JSON.stringify({ schema: "other", profiles: { a: 1 } })).profiles, {});
    const active = { key: "fast", tuning: { num_thread: 8, num_ctx: 2048, num_batch: 128 } };
    assert.equal(sameAutopilotProfile(active, recommended(0)), true);
    assert.equal(sameAutopilotProfile(active, recommended(1)), false);
  });
  test("no campaign and no active profile: no snapshot", () => {
    assert.equal(modelAutopilotSnapshot(null, null, { model: "m", runtime: "native" }), null);
    const snapshot = modelAutopilotSnapshot(null, { key: "fast", label: "Rapide", tuning: {}, applied_at: "t", measured_tokens_per_second: 4 }, { model: "m", runtime: "native" });
    assert.equal(snapshot.budget.timeout_seconds_each, 55);
    assert.equal(snapshot.active.key, "fast");
  });
});
