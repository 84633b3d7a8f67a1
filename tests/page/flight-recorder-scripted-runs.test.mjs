// Scripted measurements for the flight recorder's canned sessions: the
// figures a run is given, and nothing judged for the base result carried
// over onto it, so the proof engine judges each run afresh.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { scriptedPromptSpeed, scriptedRun } from "../../src/app/automation/flight-recorder-scripted-runs.js";

const base = Object.freeze({
  model: "qwen3:0.6b",
  created_at_ms: 1_000,
  estimated_tokens_per_second: 37.5,
  prompt_tokens_per_second: 200,
  load_duration_ms: 120,
  runtime_gpu_offload_percent: 60,
  tuning: { num_ctx: 4096 },
  benchmark_protocol_v2: { schema: "protocol" },
  performance_environment_v1: { schema: "environment" },
  bottleneck_explainer: { schema: "bottleneck" },
  measured_decision_v1: { schema: "decision" },
  proof_card_v1: { schema: "card" },
});

describe("scripted runs", () => {
  test("prefill is five times generation to one decimal, never under 80 tok/s", () => {
    for (const [speed, expected] of [
      [26, 130],
      [38, 190],
      [16, 80],
      [15.9, 80],
      [16.03, 80.2],
      [0, 80],
    ]) {
      assert.equal(scriptedPromptSpeed(speed), expected, `${speed} tok/s`);
    }
  });

  test("each run gets its time, speeds, load and full offload, and only the tuning it is given", () => {
    for (const [name, options, expected] of [
      ["plain", { atMs: 11_000, speed: 26 }, { created_at_ms: 11_000, prompt_tokens_per_second: 130, load_duration_ms: 220, tuning: undefined }],
      [
        "other tuning",
        { atMs: 31_000, speed: 24, tuning: { num_ctx: 8192, num_batch: 128, num_thread: 8 } },
        { created_at_ms: 31_000, prompt_tokens_per_second: 120, load_duration_ms: 220, tuning: { num_ctx: 8192, num_batch: 128, num_thread: 8 } },
      ],
      ["back to normal", { atMs: 41_000, speed: 38, backToNormal: true }, { created_at_ms: 41_000, prompt_tokens_per_second: 190, load_duration_ms: 120, tuning: undefined }],
    ]) {
      const run = scriptedRun(base, options);
      assert.deepEqual(
        { created_at_ms: run.created_at_ms, prompt_tokens_per_second: run.prompt_tokens_per_second, load_duration_ms: run.load_duration_ms, tuning: run.tuning },
        expected,
        name,
      );
      assert.equal(run.estimated_tokens_per_second, options.speed, name);
      assert.equal(run.runtime_gpu_offload_percent, 100, name);
      assert.equal(run.model, "qwen3:0.6b", name);
    }
  });

  test("the base result's protocol, environment, bottleneck, decision and card are not carried over", () => {
    const run = scriptedRun(base, { atMs: 2_000, speed: 25 });
    for (const field of ["benchmark_protocol_v2", "performance_environment_v1", "bottleneck_explainer", "measured_decision_v1", "proof_card_v1"]) {
      assert.equal(field in run, false, field);
    }
    assert.equal(base.proof_card_v1.schema, "card", "the base result is left as it was");
  });

  test("a run's tuning is its own copy", () => {
    const tuning = { num_ctx: 8192 };
    const run = scriptedRun(base, { atMs: 2_000, speed: 25, tuning });
    tuning.num_ctx = 512;
    assert.equal(run.tuning.num_ctx, 8192);
  });
});
