// @ts-check
// One archive entry of the long benchmark history, built from a record of the
// page's local benchmark cache and the current scan. The entry never holds
// the prompt, the model output, the machine's name or its machine key: only
// digests of them. Pure apart from the digest function it is handed.

import { VELMORA_BENCHMARK_HISTORY_ENTRY_SCHEMA } from "../constants.js";
import { isObject, textOf } from "../shell/values.js";

export const SHA256_UNAVAILABLE = "SHA-256 indisponible dans ce runtime";

const ENVIRONMENT_SCHEMA = "kelvanor.benchmark_environment.v1";
const ID_PATTERN = /^[A-Za-z0-9_-]{8,96}$/;
const DIGEST_PATTERN = /^[0-9a-fA-F]{64}$/;
// U+0000-001F and U+007F-009F, which the archive refuses in every text.
const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f-\u009f]/g;

// "A, else B": A unless it is absent, null, false, 0 or the empty text.
const orElse = (...values) => values.find((value) => value !== undefined && value !== null && value !== false && value !== 0 && value !== "") ?? values.at(-1);

function numberFrom(value) {
  return value === undefined || value === null || value === "" ? 0 : Number(value);
}

// Rounded to the nearest integer, halves upward, when finite and above 0.
export function velmoraHistoryInteger(value) {
  const number = numberFrom(value);
  return Number.isFinite(number) && number > 0 ? Math.round(number) : 0;
}

export function velmoraHistoryNumber(value) {
  const number = numberFrom(value);
  return Number.isFinite(number) && number >= 0 ? number : 0;
}

// The archive counts UTF-8 bytes and refuses control characters: they become
// spaces, and the text is cut at a character boundary within `maxBytes`, so
// a record with a long or odd text still archives.
export function archiveText(value, maxBytes) {
  const cleaned = textOf(value).replace(CONTROL_CHARACTERS, " ");
  const encoder = new TextEncoder();
  if (encoder.encode(cleaned).length <= maxBytes) return cleaned;
  let out = "";
  let bytes = 0;
  for (const character of cleaned) {
    const size = encoder.encode(character).length;
    if (bytes + size > maxBytes) break;
    out += character;
    bytes += size;
  }
  return out;
}

function utf8Length(value) {
  return new TextEncoder().encode(value).length;
}

function fitsText(value, maxBytes) {
  return typeof value === "string" && utf8Length(value) <= maxBytes && !new RegExp(CONTROL_CHARACTERS.source).test(value);
}

function rawOffload(record, environment) {
  const allocated = environment?.allocation?.gpu_offload_percent;
  const raw = allocated !== undefined && allocated !== null ? allocated : textOf(record.runtime_evidence_source) ? record.runtime_gpu_offload_percent : undefined;
  if (raw === undefined || raw === null || raw === "") return null;
  const number = Number(raw);
  return Number.isFinite(number) ? number : null;
}

function offloadPercent(record, environment) {
  const raw = rawOffload(record, environment);
  return raw === null ? null : Math.min(100, Math.max(0, raw));
}

// Builds the entry of `record`. `scan` is the current machine scan,
// `release` the running build's release proof, `now` the time in ms, and
// `sha256Hex` hashes a text as its UTF-8 bytes and an object as its
// canonical text. Fails without a digest function or a record.
/**
 * @param {any} record
 * @param {{ scan?: any, release?: any, now?: number, sha256Hex?: (value: unknown) => Promise<string> }} [options]
 */
export async function buildArchiveEntry(record, { scan = null, release = null, now = Date.now(), sha256Hex } = {}) {
  if (typeof sha256Hex !== "function") throw new Error(SHA256_UNAVAILABLE);
  if (!isObject(record)) throw new Error("Mesure absente.");
  const protocol = isObject(record.benchmark_protocol_v2) && textOf(record.benchmark_protocol_v2.schema) ? record.benchmark_protocol_v2 : null;
  const environment = isObject(record.performance_environment_v1) && record.performance_environment_v1.schema === ENVIRONMENT_SCHEMA ? record.performance_environment_v1 : null;
  const releaseProof = orElse(protocol?.producer, release, null);
  const createdAtMs = orElse(velmoraHistoryInteger(record.created_at_ms), now);
  const machine = isObject(record.machine) ? record.machine : {};
  const profile = {
    os: [scan?.os_name, scan?.os_version].map((value) => textOf(value)).filter(Boolean).join(" "),
    cpu: textOf(orElse(machine.cpu_name, scan?.cpu_name, "")),
    gpu: textOf(orElse(machine.gpu_name, scan?.gpu_name, "")),
    ram_gb: velmoraHistoryNumber(machine.ram_gb ?? scan?.ram_gb),
    vram_gb: velmoraHistoryNumber(machine.vram_gb ?? scan?.vram_gb),
  };
  const storedPrompt = textOf(record.prompt_sha256);
  const promptSha256 = DIGEST_PATTERN.test(storedPrompt)
    ? storedPrompt.toLowerCase()
    : await sha256Hex(textOf(orElse(record.prompt, `kelvanor-benchmark-${createdAtMs}`)));
  const binding = isObject(protocol?.binding) ? protocol.binding : {};
  const settings = orElse(binding.settings, record.tuning, {});
  const protocolDocument = protocol ?? {
    schema: textOf(orElse(record.benchmark_protocol, "legacy_history")),
    model: textOf(orElse(record.model, "")),
    runtime: textOf(orElse(record.runtime, "")),
    execution_mode: textOf(orElse(record.execution_mode, "auto")),
    prompt_sha256: promptSha256,
    settings,
  };
  const seed = await sha256Hex({
    created_at_ms: createdAtMs,
    model: textOf(orElse(record.model, "")),
    runtime: textOf(orElse(record.runtime, "")),
    prompt_sha256: promptSha256,
    elapsed_ms: velmoraHistoryInteger(record.elapsed_ms),
  });
  const recordId = textOf(record.id);
  const gpu = isObject(environment?.gpu) ? environment.gpu : {};
  return {
    schema: VELMORA_BENCHMARK_HISTORY_ENTRY_SCHEMA,
    id: ID_PATTERN.test(recordId) ? recordId : `bench-${createdAtMs}-${seed.slice(0, 12)}`,
    created_at_ms: createdAtMs,
    model: archiveText(orElse(record.model, "modele"), 200),
    runtime: archiveText(orElse(record.runtime, binding.runtime, "unknown"), 80),
    execution_mode: archiveText(orElse(record.execution_mode, binding.execution_mode, "auto"), 40),
    success: Boolean(record.success),
    timed_out: Boolean(record.timed_out),
    machine: {
      profile_sha256: await sha256Hex(profile),
      name: "Machine locale",
      os: archiveText(profile.os, 200),
      cpu: archiveText(profile.cpu, 240),
      gpu: archiveText(profile.gpu, 240),
      ram_gb: profile.ram_gb,
      vram_gb: profile.vram_gb,
    },
    protocol: {
      schema: archiveText(orElse(protocol?.schema, record.benchmark_protocol, "legacy_history"), 120),
      prompt_sha256: promptSha256,
      ollama_version: archiveText(orElse(binding.ollama_version, ""), 80),
      settings_sha256: await sha256Hex(settings),
      protocol_sha256: await sha256Hex(protocolDocument),
    },
    metrics: {
      generation_tokens_per_second: velmoraHistoryNumber(record.estimated_tokens_per_second),
      prompt_tokens_per_second: velmoraHistoryNumber(record.prompt_tokens_per_second),
      elapsed_ms: velmoraHistoryInteger(record.elapsed_ms),
      total_duration_ms: orElse(velmoraHistoryInteger(record.total_duration_ms), velmoraHistoryInteger(record.elapsed_ms)),
      load_duration_ms: velmoraHistoryInteger(record.load_duration_ms),
      eval_duration_ms: velmoraHistoryInteger(record.eval_duration_ms),
      eval_count: orElse(velmoraHistoryInteger(record.eval_count), velmoraHistoryInteger(record.estimated_tokens)),
      gpu_offload_percent: offloadPercent(record, environment),
      runtime_vram_bytes: velmoraHistoryInteger(record.runtime_vram_bytes),
    },
    environment: {
      gpu_driver: archiveText(orElse(gpu.driver_version, ""), 120),
      cuda_driver_max: archiveText(orElse(gpu.cuda_driver_max, ""), 120),
      rebar_status: archiveText(orElse(gpu.rebar_status, "unknown"), 80),
      pcie_link: archiveText(orElse(gpu.pcie_link, ""), 80),
      app_version: archiveText(orElse(releaseProof?.app_version, ""), 80),
      build_id: archiveText(orElse(releaseProof?.build_id, ""), 120),
      source_commit: archiveText(orElse(releaseProof?.source_commit, ""), 120),
      frozen: environment?.frozen === true,
      time_bounded: environment?.scan_observation?.time_bounded === true,
    },
    provenance: {
      measurement_source: archiveText(orElse(record.measurement_source, "legacy_history"), 120),
      runtime_evidence_source: archiveText(orElse(environment?.allocation?.source, record.runtime_evidence_source, ""), 120),
      local_only: true,
      raw_prompt_stored: false,
      raw_output_stored: false,
      cause_proven: false,
    },
  };
}

// The archive's own rules, checked before an import: one cached record that
// the archive would refuse must not block every other record's migration.
export function passesArchiveRules(entry) {
  const integers = [entry.created_at_ms, ...["elapsed_ms", "total_duration_ms", "load_duration_ms", "eval_duration_ms", "eval_count", "runtime_vram_bytes"].map((key) => entry.metrics[key])];
  const floats = [entry.machine.ram_gb, entry.machine.vram_gb, entry.metrics.generation_tokens_per_second, entry.metrics.prompt_tokens_per_second];
  const offload = entry.metrics.gpu_offload_percent;
  return (
    ID_PATTERN.test(entry.id) &&
    integers.every((value) => Number.isSafeInteger(value) && value >= 0) &&
    entry.created_at_ms > 0 &&
    fitsText(entry.model, 200) &&
    entry.model.trim() !== "" &&
    [entry.machine.profile_sha256, entry.protocol.prompt_sha256, entry.protocol.settings_sha256, entry.protocol.protocol_sha256].every((digest) => DIGEST_PATTERN.test(digest)) &&
    floats.every((value) => Number.isFinite(value) && value >= 0) &&
    (offload === null || (Number.isFinite(offload) && offload >= 0 && offload <= 100))
  );
}
