// @ts-check
// Model autopilot: three bounded Ollama tunings of one installed model, the
// campaign's records and their scores per usage profile, the stored
// bindings with one step of rollback, and the report snapshot. Pure: page
// state and the clock are passed in.

import { normalizeOllamaRef } from "../ollama/model-refs.js";
import { errorLooksTimedOut } from "../arena/arena-text.js";
import { isObject } from "../shell/values.js";

export const AUTOPILOT_PROTOCOL = "kelvanor.autopilot.v1";
export const AUTOPILOT_STORE_SCHEMA = "kelvanor.model_autopilot.profiles.v1";
export const AUTOPILOT_PROMPT = "Réponds uniquement sur une ligne : AUTO-42 | VRAM | benchmark local.";
export const AUTOPILOT_MIN_TIMEOUT_SECONDS = 55;
export const AUTOPILOT_DEMO_SPEEDS = Object.freeze({ fast: 1.08, balanced: 1, quality: 0.88 });


function number(value) {
  const parsed = Number(value);
  return typeof value !== "boolean" && value !== null && value !== "" && Number.isFinite(parsed) ? parsed : 0;
}

// The three candidate tunings for a machine and the model's installed size.
export function modelAutopilotCandidates(scan, sizeGb = 0) {
  const cores = Math.min(64, Math.max(1, Math.round(number(scan?.cpu_cores)) || 4));
  const ram = number(scan?.ram_gb);
  const vram = number(scan?.vram_gb);
  const size = number(sizeGb);
  const constrained = (ram > 0 && ram <= 12) || (size > 0 && size >= 0.65 * ram);
  const qualityContext = constrained ? 4096 : ram >= 32 || vram >= 12 ? 8192 : 6144;
  const balancedContext = qualityContext <= 4096 ? 3072 : 4096;
  const balancedBatch = vram >= 8 || scan?.unified_memory ? 256 : 128;
  return [
    { key: "fast", label: "Rapide", description: "Contexte court et charge mémoire contenue.", tuning: { num_ctx: 2048, num_batch: 128, num_thread: Math.min(cores, 8) } },
    {
      key: "balanced",
      label: "Équilibré",
      description: "Réglage quotidien entre débit et contexte.",
      tuning: { num_ctx: balancedContext, num_batch: balancedBatch, num_thread: Math.min(cores, 12) },
    },
    {
      key: "quality",
      label: "Qualité / contexte",
      description: "Plus de contexte ; la quantification du modèle reste inchangée.",
      tuning: { num_ctx: qualityContext, num_batch: 128, num_thread: Math.min(cores, 16) },
    },
  ];
}

export function modelAutopilotTuningLabel(tuning) {
  return `ctx ${number(tuning?.num_ctx)} · batch ${number(tuning?.num_batch)} · threads ${number(tuning?.num_thread)}`;
}

export function modelAutopilotTimeout(benchmarkTimeout) {
  return Math.max(AUTOPILOT_MIN_TIMEOUT_SECONDS, number(benchmarkTimeout));
}

// Whole minutes for three profiles at `timeout` seconds each: the figure of
// both the question and the panel's tile.
export function modelAutopilotBudgetMinutes(timeout, profiles = 3) {
  return Math.max(1, Math.ceil((profiles * timeout) / 60));
}

export function modelAutopilotConfirmationText(count, model, minutes) {
  return `Tester ${count} profils Ollama sur ${model} ?\n\nBudget maximum : ${minutes} minute${minutes > 1 ? "s" : ""}. Aucun modèle ne sera téléchargé et aucun réglage ne sera appliqué sans votre confirmation.`;
}

export function modelAutopilotBindingKey(machineKey, runtime, model) {
  return `${machineKey || "unscanned"}|${runtime}|${normalizeOllamaRef(model)}`;
}

// The stored document, or an empty store for anything else.
export function readModelAutopilotStore(text) {
  try {
    const value = JSON.parse(String(text ?? ""));
    if (isObject(value) && value.schema === AUTOPILOT_STORE_SCHEMA && isObject(value.profiles)) return value;
  } catch {
    // Unreadable text is an empty store.
  }
  return { schema: AUTOPILOT_STORE_SCHEMA, profiles: {} };
}

const profileFields = (candidate) => ({
  autopilot_profile: candidate.key,
  autopilot_label: candidate.label,
  tuning: { ...candidate.tuning },
});

export function modelAutopilotRecord(answer, candidate, { machineKey, runtime }) {
  const preview = String(answer?.output_preview ?? "").toLowerCase();
  return {
    ...answer,
    machine_key: machineKey,
    runtime,
    benchmark_protocol: AUTOPILOT_PROTOCOL,
    protocol: AUTOPILOT_PROTOCOL,
    ...profileFields(candidate),
    autopilot_proof_ok: preview.includes("auto-42") && preview.includes("vram"),
    autopilot_score: 0,
  };
}

export function modelAutopilotFailedRecord(candidate, { model, error, elapsedMs }) {
  return {
    model,
    success: false,
    timed_out: errorLooksTimedOut(error),
    elapsed_ms: elapsedMs,
    error,
    ...profileFields(candidate),
    autopilot_score: 0,
  };
}

const WEIGHTS = {
  portable: { speed: 0.55, prompt: 0.2, context: 0.15, proof: 0.1 },
  memory: { speed: 0.28, prompt: 0.12, context: 0.5, proof: 0.1 },
};
const DEFAULT_WEIGHTS = { speed: 0.42, prompt: 0.18, context: 0.3, proof: 0.1 };

// The records scored for the usage profile, and the recommended one (the
// highest score; the earlier candidate on a tie), or null.
export function scoreModelAutopilotResults(results, usageProfileKey) {
  const records = Array.isArray(results) ? results : [];
  const successful = records.filter((record) => record?.success === true);
  if (!successful.length) return { results: records.map((record) => ({ ...record, autopilot_score: 0 })), recommended: null };
  const maxSpeed = Math.max(...successful.map((record) => number(record.estimated_tokens_per_second)), 1);
  const maxPrompt = Math.max(...successful.map((record) => number(record.prompt_tokens_per_second)), 1);
  const contexts = successful.map((record) => number(record.tuning?.num_ctx));
  const balanced = successful.find((record) => record.autopilot_profile === "balanced");
  const target =
    usageProfileKey === "portable"
      ? Math.min(...contexts)
      : usageProfileKey === "memory"
        ? Math.max(...contexts)
        : balanced
          ? number(balanced.tuning?.num_ctx)
          : Math.max(...contexts);
  const weights = WEIGHTS[usageProfileKey] ?? DEFAULT_WEIGHTS;
  const scored = records.map((record) => {
    if (record?.success !== true) return { ...record, autopilot_score: 0 };
    const speed = number(record.estimated_tokens_per_second) / maxSpeed;
    const promptRate = number(record.prompt_tokens_per_second);
    const prompt = promptRate > 0 ? promptRate / maxPrompt : speed;
    const context = Math.max(0, 1 - Math.abs(number(record.tuning?.num_ctx) - target) / Math.max(target, 1));
    const proof = record.autopilot_proof_ok === true ? 1 : 0.4;
    const sum = weights.speed * speed + weights.prompt * prompt + weights.context * context + weights.proof * proof;
    return { ...record, autopilot_score: Math.min(100, Math.max(0, Math.round(100 * sum))) };
  });
  let recommended = null;
  for (const record of scored) {
    if (record.success === true && (!recommended || record.autopilot_score > recommended.autopilot_score)) recommended = record;
  }
  return { results: scored, recommended };
}

export function modelAutopilotActiveProfile(recommended, nowIso) {
  return {
    key: recommended.autopilot_profile,
    label: recommended.autopilot_label,
    tuning: { ...recommended.tuning },
    applied_at: nowIso,
    measured_tokens_per_second: number(recommended.estimated_tokens_per_second),
    measurement_source: recommended.measurement_source || "ollama_api",
  };
}

// The store with `active` applied to the binding: the earlier active
// profile becomes the one step of rollback.
export function storeWithAppliedProfile(store, key, { machineKey, model, runtime, active }) {
  const earlier = store.profiles[key];
  return {
    schema: AUTOPILOT_STORE_SCHEMA,
    profiles: {
      ...store.profiles,
      [key]: {
        machine_key: machineKey || "unscanned",
        model: normalizeOllamaRef(model),
        runtime,
        active,
        previous: isObject(earlier?.active) ? earlier.active : null,
        rollback_available: true,
      },
    },
  };
}

// The store after one step back, and the profile restored (null for the
// default settings); null when the binding has no rollback.
export function storeAfterRollback(store, key) {
  const binding = store.profiles[key];
  if (!isObject(binding) || binding.rollback_available !== true) return null;
  const profiles = { ...store.profiles };
  if (isObject(binding.previous)) {
    profiles[key] = { ...binding, active: binding.previous, previous: null, rollback_available: false };
    return { store: { schema: AUTOPILOT_STORE_SCHEMA, profiles }, restored: binding.previous };
  }
  delete profiles[key];
  return { store: { schema: AUTOPILOT_STORE_SCHEMA, profiles }, restored: null };
}

// Same key and same tuning (whatever the member order): already active.
export function sameAutopilotProfile(active, record) {
  if (!isObject(active) || !isObject(record)) return false;
  const canonical = (tuning) => JSON.stringify(Object.keys(tuning ?? {}).sort().map((name) => [name, tuning[name]]));
  return active.key === record.autopilot_profile && canonical(active.tuning) === canonical(record.tuning);
}

export function modelAutopilotSnapshot(run, active, { model, runtime }) {
  if (!run && !active) return null;
  const budget = isObject(run?.budget) ? run.budget : {};
  const recommended = run?.recommended;
  return {
    schema: AUTOPILOT_PROTOCOL,
    model: run?.model || model,
    runtime: run?.runtime || runtime,
    measured_at: run?.measured_at ?? null,
    budget: {
      profiles: number(budget.profiles) || 3,
      timeout_seconds_each: number(budget.timeout_seconds_each) || AUTOPILOT_MIN_TIMEOUT_SECONDS,
      downloads: 0,
    },
    recommended: recommended
      ? {
          key: recommended.autopilot_profile,
          label: recommended.autopilot_label,
          score: number(recommended.autopilot_score),
          tuning: recommended.tuning,
          tokens_per_second: number(recommended.estimated_tokens_per_second),
          prompt_tokens_per_second: number(recommended.prompt_tokens_per_second),
        }
      : null,
    active: active
      ? {
          key: active.key,
          label: active.label,
          tuning: active.tuning,
          applied_at: active.applied_at,
          measured_tokens_per_second: number(active.measured_tokens_per_second),
        }
      : null,
    results: (Array.isArray(run?.results) ? run.results : []).map((record) => ({
      key: record.autopilot_profile,
      label: record.autopilot_label,
      success: record.success === true,
      score: number(record.autopilot_score),
      tuning: record.tuning,
      tokens_per_second: number(record.estimated_tokens_per_second),
      prompt_tokens_per_second: number(record.prompt_tokens_per_second),
      elapsed_ms: number(record.elapsed_ms),
      measurement_source: record.measurement_source || "",
      runtime_processor: record.runtime_processor || "unknown",
      gpu_offload_percent: number(record.gpu_offload_percent),
    })),
  };
}
