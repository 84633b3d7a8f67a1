// @ts-check
// Stamping a benchmark result with the documents that say what was measured:
// the prompt digest, the version 2 protocol, the frozen environment, the
// bottleneck, the measured decision and, for an exact measurement, the proof
// card. Pure apart from the digest: the page hands in everything it reads.
import { isObject, record, stringOnly } from "../shell/values.js";

export const BENCHMARK_ENVIRONMENT_SCHEMA = "kelvanor.benchmark_environment.v1";
export const SCAN_MAXIMUM_AGE_MS = 1_800_000;
export const SHA256_UNAVAILABLE = "SHA-256 indisponible dans ce runtime";

const firstText = (...values) => values.map((value) => stringOnly(value)).find((value) => value !== "") ?? "";

function finiteOrNull(value) {
  if (value === null || value === undefined || value === "") return null;
  const number = Number(value);
  return Number.isFinite(number) ? number : null;
}

function isoOf(ms) {
  const date = new Date(ms);
  return Number.isFinite(date.getTime()) ? date.toISOString() : "";
}

// The version 2 protocol stored on a result, or null.
export function benchmarkProtocolV2(benchmark, schema) {
  const protocol = record(benchmark).benchmark_protocol_v2;
  return isObject(protocol) && protocol.schema === schema ? protocol : null;
}

// The Ollama version of the runtime the benchmark ran on.
export function benchmarkOllamaVersion(scan, runtime) {
  const runtimes = record(record(scan).runtimes);
  if (runtime === "wsl" || runtime === "ollama-wsl") {
    return firstText(record(runtimes.ollama_wsl).version, record(runtimes.wsl).ollama_version);
  }
  return stringOnly(record(runtimes.ollama).version);
}

function pcieLink(gpu) {
  const current = Number(gpu.pcie_link_width_current) || 0;
  const maximum = Number(gpu.pcie_link_width_max) || 0;
  if (!current && !maximum) return "";
  return `x${current || "?"}/x${maximum || "?"}`;
}

// The machine as the latest scan and its doctor saw it when the benchmark was
// recorded. Null without a result, a version 2 protocol or a scan.
export function benchmarkEnvironmentSnapshot(benchmark, protocol, scan, doctor, nowMs = Date.now()) {
  if (!isObject(benchmark) || !isObject(protocol) || !isObject(scan)) return null;
  const created = Number(benchmark.created_at_ms);
  const protocolTime = Date.parse(stringOnly(protocol.captured_at));
  const captureMs = Number.isFinite(created) && created > 0 ? created : Number.isFinite(protocolTime) ? protocolTime : nowMs;
  const observed = Number(scan.observed_at_ms);
  const hasObservation = Number.isFinite(observed) && observed > 0;
  const ageMs = hasObservation ? Math.max(0, captureMs - observed) : null;
  const binding = record(protocol.binding);
  const report = record(doctor);
  const gpu = record(report.gpu);
  const intelligence = record(record(report.runtime).driver_intelligence);
  const measuredAllocation = benchmark.runtime_evidence_source === "ollama_api_ps";
  return {
    schema: BENCHMARK_ENVIRONMENT_SCHEMA,
    snapshot_version: "1.0.0",
    captured_at: isoOf(captureMs),
    source: "latest_scan_frozen_at_benchmark_recording",
    frozen: true,
    scan_observation: {
      observed_at: hasObservation ? isoOf(observed) : "",
      age_ms: ageMs,
      maximum_age_ms: SCAN_MAXIMUM_AGE_MS,
      time_bounded: ageMs !== null && ageMs <= SCAN_MAXIMUM_AGE_MS,
    },
    runtime: {
      kind: firstText(binding.runtime, benchmark.runtime),
      ollama_version: stringOnly(binding.ollama_version),
      execution_mode: firstText(binding.execution_mode, benchmark.execution_mode) || "auto",
      settings: isObject(binding.settings) ? binding.settings : {},
      driver_matrix_version: stringOnly(intelligence.matrix_version),
      recommended_gpu_backend: stringOnly(record(intelligence.backend).recommended),
    },
    gpu: {
      driver_version: stringOnly(gpu.driver_version),
      cuda_driver_max: stringOnly(gpu.cuda_version),
      rocm_version: stringOnly(gpu.rocm_version),
      vulkan_version: stringOnly(gpu.vulkan_version),
      performance_state: stringOnly(gpu.performance_state),
      rebar_status: stringOnly(gpu.rebar_status) || "unknown",
      pcie_link: pcieLink(gpu),
    },
    allocation: {
      processor: stringOnly(benchmark.runtime_processor) || "unknown",
      gpu_offload_percent: measuredAllocation ? finiteOrNull(benchmark.runtime_gpu_offload_percent) : null,
      source: stringOnly(benchmark.runtime_evidence_source),
    },
    telemetry: {
      temperature_c: finiteOrNull(gpu.temperature_c),
      power_draw_w: finiteOrNull(gpu.power_draw_w),
      synchronized_with_generation: false,
    },
    source_details: { hardware_source: firstText(gpu.source, report.source) || "scan système" },
    semantics: {
      frozen_values_are_historical_observations: true,
      scan_age_is_explicit: true,
      time_bounded_environment_required_for_hypothesis: true,
      telemetry_is_not_synchronized_with_generation: true,
      legacy_history_is_not_backfilled: true,
      cause_proven: false,
    },
  };
}

// The stamped copy of `result`. `page` holds what the page knows at this
// moment: `engine`, `scan`, `doctor`, `preflight` (already checked to be for
// this model, or null), `release`, `shareUrl`, `siteOrigin`, `now`, and the
// functions `digest(text)`, `defaultRuntime(model)`, `preparedPrompt(prompt)`,
// `trendFor(record)` and `lighterModel(model)` (whether a lighter model than
// this one is offered).
export async function stampBenchmark(result, options, page) {
  const source = record(result);
  const given = record(options);
  const { engine } = page;
  const runtime = stringOnly(given.runtime) || stringOnly(source.runtime) || page.defaultRuntime(source.model);
  const prompt =
    source.prompt !== undefined && source.prompt !== null && source.prompt !== "" ? String(source.prompt) : page.preparedPrompt(given.prompt);
  const promptSha256 = await page.digest(prompt);
  const stamped = { ...source, prompt, prompt_sha256: promptSha256, runtime, benchmark_protocol: engine.BENCHMARK_PROTOCOL_SCHEMA };
  const protocol = engine.buildBenchmarkProtocol({
    benchmark: stamped,
    prompt,
    prompt_sha256: promptSha256,
    runtime,
    ollama_version: benchmarkOllamaVersion(page.scan, runtime),
    release: page.release,
    force_cpu: given.force_cpu === true,
    tuning: stamped.tuning,
  });
  stamped.benchmark_protocol_v2 = protocol;
  stamped.performance_environment_v1 = benchmarkEnvironmentSnapshot(stamped, protocol, page.scan, page.doctor, page.now);
  const lighter = page.lighterModel ? page.lighterModel(stamped.model) !== false : true;
  const bottleneck = engine.explainBottleneck({
    benchmark: stamped,
    scan: page.scan,
    doctor: page.doctor,
    preflight: page.preflight,
    lighter_model_available: lighter,
  });
  stamped.bottleneck_explainer = bottleneck;
  const trend = page.trendFor(stamped) ?? null;
  const decision = engine.buildMeasuredDecision({ benchmark: stamped, protocol, bottleneck, trend, lighter_model_available: lighter });
  stamped.measured_decision_v1 = decision;
  stamped.proof_card_v1 =
    engine.buildProofCard({
      protocol,
      benchmark: stamped,
      scan: page.scan,
      bottleneck,
      decision,
      trend,
      share_url: page.shareUrl,
      site_origin: page.siteOrigin,
    }) ?? null;
  return stamped;
}
