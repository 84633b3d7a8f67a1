// @ts-check
// Scripted measurements of one model for the flight recorder's canned
// states: a measured result moved in time, speed and tuning, with none of
// the documents a measurement gets afterwards, so each is judged afresh.
// Pure: the base result is passed in.

// What the proof pipeline attaches to a result once it is measured.
const JUDGED_FIELDS = ["benchmark_protocol_v2", "performance_environment_v1", "bottleneck_explainer", "measured_decision_v1", "proof_card_v1"];

const oneDecimal = (value) => Math.round(value * 10) / 10;

// Prefill runs about five times faster than generation on these machines;
// the floor keeps a slow run's prefill from looking like a second fault.
export function scriptedPromptSpeed(speed) {
  return Math.max(80, oneDecimal(5 * speed));
}

/**
 * @param {Record<string, any>} base a measured result of the model
 * @param {{ atMs: number, speed: number, tuning?: Record<string, number> | null, backToNormal?: boolean }} run
 */
export function scriptedRun(base, { atMs, speed, tuning = null, backToNormal = false }) {
  /** @type {Record<string, any>} */
  const result = {
    ...base,
    created_at_ms: atMs,
    estimated_tokens_per_second: speed,
    prompt_tokens_per_second: scriptedPromptSpeed(speed),
    load_duration_ms: backToNormal ? 120 : 220,
    runtime_gpu_offload_percent: 100,
  };
  for (const field of JUDGED_FIELDS) delete result[field];
  if (tuning) result.tuning = { ...tuning };
  else delete result.tuning;
  return result;
}
