// The benchmark protocol document: what one measurement is bound to, what it
// measured, and what it may be used for.
import { canonicalJson } from "./canonical.js";
import {
  boundedInteger,
  cleanText,
  clamp,
  finiteNumber,
  givenText,
  isObject,
  isoTime,
  nowIso,
  record,
  unique,
} from "./values.js";

export const BENCHMARK_PROTOCOL_SCHEMA = "kelvanor.benchmark_protocol.v2";
export const PROTOCOL_COMPARISON_SCHEMA = "kelvanor.benchmark_protocol_comparison.v1";
export const STANDARD_QUESTION = "Pourquoi la VRAM est importante pour un LLM local ?";
export const STANDARD_INSTRUCTION = "Réponse finale uniquement, une phrase courte en français.";
export const STANDARD_PROMPT = `${STANDARD_QUESTION}\n${STANDARD_INSTRUCTION}`;
export const DEFAULT_SETTINGS = Object.freeze({
  num_ctx: 2048,
  num_predict: 96,
  seed: 42,
  temperature: 0,
  stream: false,
  think: false,
  keep_alive: "2m",
});
const ALLOCATION_PROCESSORS = ["gpu", "hybrid", "cpu"];
const LOWER_HEX_64 = /^[0-9a-f]{64}$/;

export function standardPromptKind(prompt) {
  const normalized = (typeof prompt === "string" ? prompt : "").replace(/\r\n/g, "\n").trim();
  if (normalized === STANDARD_PROMPT) return "kelvanor_vram_standard_v1";
  if (normalized === STANDARD_QUESTION) return "kelvanor_vram_question_only_v1";
  return "custom";
}

export function protocolSettings(benchmark, input) {
  const source = isObject(benchmark.tuning) ? benchmark.tuning : isObject(input.tuning) ? input.tuning : {};
  const settings = { ...DEFAULT_SETTINGS };
  settings.num_ctx = boundedInteger(source.num_ctx, 2048, 512, 32768);
  settings.num_predict = boundedInteger(benchmark.num_predict, 96, 1, 4096);
  if (source.num_batch !== undefined && source.num_batch !== null) {
    settings.num_batch = Math.min(settings.num_ctx, boundedInteger(source.num_batch, 32, 32, 1024));
  }
  if (source.num_thread !== undefined && source.num_thread !== null) {
    settings.num_thread = boundedInteger(source.num_thread, 1, 1, 64);
  }
  if (input.force_cpu === true || benchmark.execution_mode === "cpu") settings.num_gpu = 0;
  return settings;
}

export function allocationMeasured(benchmark) {
  const processor = cleanText(benchmark.runtime_processor, 24).toLowerCase();
  return benchmark.runtime_evidence_source === "ollama_api_ps" && ALLOCATION_PROCESSORS.includes(processor);
}

export function buildBenchmarkProtocol(rawInput) {
  const input = record(rawInput);
  const benchmark = record(input.benchmark);
  const release = record(input.release);
  const tokensPerSecond = finiteNumber(benchmark.estimated_tokens_per_second);
  const exact = benchmark.success === true && benchmark.measurement_source === "ollama_api" && tokensPerSecond > 0;
  const allocation = allocationMeasured(benchmark);
  const binding = {
    model: cleanText(benchmark.model || input.model, 200),
    prompt_kind: standardPromptKind(benchmark.prompt || input.prompt),
    prompt_sha256: cleanText(input.prompt_sha256 || benchmark.prompt_sha256, 64).toLowerCase(),
    runtime: cleanText(input.runtime || benchmark.runtime, 32),
    ollama_version: cleanText(input.ollama_version, 80),
    execution_mode: cleanText(benchmark.execution_mode || input.execution_mode || "auto", 24),
    settings: protocolSettings(benchmark, input),
  };
  const bindingComplete =
    binding.model !== "" && LOWER_HEX_64.test(binding.prompt_sha256) && binding.runtime !== "" && binding.ollama_version !== "";
  const standard = exact && allocation && bindingComplete && binding.prompt_kind === "kelvanor_vram_standard_v1";
  const totalDuration = finiteNumber(benchmark.total_duration_ms);
  const blockers = [];
  if (!exact) blockers.push("mesure Ollama API exacte requise");
  if (binding.prompt_kind !== "kelvanor_vram_standard_v1") blockers.push("prompt standard complet requis");
  if (!allocation) blockers.push("allocation CPU/GPU Ollama /api/ps requise");
  if (!bindingComplete) blockers.push("liaison modèle/prompt/runtime/version Ollama incomplète");

  return {
    schema: BENCHMARK_PROTOCOL_SCHEMA,
    protocol_version: "2.0.0",
    captured_at:
      givenText(input.captured_at) ||
      (Number.isFinite(benchmark.created_at_ms) ? isoTime(benchmark.created_at_ms, "") : "") ||
      nowIso(),
    binding,
    producer: {
      app_version: cleanText(release.app_version || input.app_version, 40),
      build_id: cleanText(release.build_id || input.build_id, 80),
      source_commit: cleanText(release.source_commit || input.source_commit, 80),
    },
    measurement: {
      exact,
      source: cleanText(benchmark.measurement_source || "unavailable", 48),
      success: benchmark.success === true,
      tokens_per_second: tokensPerSecond,
      prompt_tokens_per_second: finiteNumber(benchmark.prompt_tokens_per_second),
      elapsed_ms: finiteNumber(benchmark.elapsed_ms),
      total_duration_ms: totalDuration !== 0 ? totalDuration : finiteNumber(benchmark.elapsed_ms),
      load_duration_ms: finiteNumber(benchmark.load_duration_ms),
      eval_duration_ms: finiteNumber(benchmark.eval_duration_ms),
      allocation_measured: allocation,
      runtime_processor: cleanText(benchmark.runtime_processor || "unknown", 24),
      gpu_offload_percent: allocation ? clamp(finiteNumber(benchmark.runtime_gpu_offload_percent), 0, 100) : null,
      runtime_evidence_source: cleanText(benchmark.runtime_evidence_source, 48),
    },
    eligibility: {
      local_measured_proof: exact,
      standard_comparison: standard,
      public_aggregate: standard,
      blockers,
    },
    semantics: {
      digest_role: "coherence_only",
      identity_verified: false,
      physical_field_proof: false,
      estimated_values_are_proof: false,
    },
  };
}

function memberText(value) {
  return value === undefined || value === null ? "" : String(value);
}

function schemaName(document) {
  return isObject(document) && typeof document.schema === "string" && document.schema !== "" ? document.schema : "legacy";
}

const BINDING_BLOCKERS = [
  ["model", "modèle différent"],
  ["prompt_sha256", "prompt différent"],
  ["runtime", "runtime différent"],
  ["ollama_version", "version Ollama différente"],
  ["execution_mode", "mode CPU/GPU différent"],
];

export function compareBenchmarkProtocols(reference, current) {
  const left = record(reference);
  const right = record(current);
  const leftBinding = record(left.binding);
  const rightBinding = record(right.binding);
  const blockers = [];
  if (left.schema !== BENCHMARK_PROTOCOL_SCHEMA || right.schema !== BENCHMARK_PROTOCOL_SCHEMA) {
    blockers.push("protocole v2 absent");
  }
  for (const [member, blocker] of BINDING_BLOCKERS) {
    if (memberText(leftBinding[member]) !== memberText(rightBinding[member])) blockers.push(blocker);
  }
  if (canonicalJson(record(leftBinding.settings)) !== canonicalJson(record(rightBinding.settings))) {
    blockers.push("réglages d'exécution différents");
  }
  if (record(left.measurement).exact !== true || record(right.measurement).exact !== true) {
    blockers.push("mesure exacte absente");
  }
  const found = unique(blockers);
  return {
    schema: PROTOCOL_COMPARISON_SCHEMA,
    comparable: found.length === 0,
    blockers: found,
    reference_schema: schemaName(reference),
    current_schema: schemaName(current),
  };
}
