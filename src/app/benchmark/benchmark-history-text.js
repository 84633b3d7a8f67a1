// @ts-check
// The page's benchmark history as data and text: the stored entry built from
// a benchmark record, the per-model ranking and the Markdown export. Pure, so
// the history panel, the reports and the tests share one reading.

import { MAX_BENCHMARK_HISTORY } from "../constants.js";
import {
  benchmarkMeasurementLabel,
  benchmarkModelDisplayLabel,
  benchmarkModelIdentityKey,
  benchmarkPlacementVerdict,
  benchmarkSpeedLabel,
  benchmarkTimedOut,
  friendlyBenchmarkError,
} from "./benchmark-text.js";
import { isoTime } from "../ollama/markdown-text.js";
import { stringOnly } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";
/** @typedef {import("../page-facts.js").ModelFacts} ModelFacts */

export const ARENA_PREFLIGHT_SCHEMA = "kelvanor.arena.preflight.v1";
export const DEFAULT_MACHINE_NAME = "Machine IA locale";
const MARKDOWN_ITEMS = 20;

function number(value) {
  const parsed = typeof value === "number" ? value : typeof value === "string" && value.trim() ? Number(value) : NaN;
  return Number.isFinite(parsed) ? parsed : 0;
}


function object(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? value : null;
}

function orNull(value) {
  return value === undefined ? null : value;
}

// The current scan's machine, as the entry keeps it.
function machineOf(scan) {
  return {
    name: stringOnly(scan?.name, DEFAULT_MACHINE_NAME),
    cpu_name: stringOnly(scan?.cpu_name),
    gpu_name: stringOnly(scan?.gpu_name),
    ram_gb: number(scan?.ram_gb),
    vram_gb: number(scan?.vram_gb),
    machine_key: stringOnly(scan?.machine_key),
  };
}

// A history entry from a benchmark record, members in their stored order.
// The full answer and its length, cut flag and stop reason are not kept:
// the preview is what the history shows. `runtimeFor(model)` gives the
// model's runtime when the record does not name one.
/**
 * @param {any} record
 * @param {{ scan?: any, runtimeFor?: (model: string) => string, now?: number }} [options]
 */
export function benchmarkHistoryEntry(record, { scan = null, runtimeFor = () => "native", now = Date.now() } = {}) {
  const source = object(record) || {};
  const model = stringOnly(source.model, "modele");
  return {
    id: `bench-${now}`,
    created_at_ms: number(source.created_at_ms) || now,
    model,
    machine_key: stringOnly(source.machine_key, stringOnly(scan?.machine_key)),
    runtime: stringOnly(source.runtime, runtimeFor(model)),
    prompt: stringOnly(source.prompt),
    elapsed_ms: number(source.elapsed_ms),
    estimated_tokens: number(source.estimated_tokens),
    estimated_tokens_per_second: number(source.estimated_tokens_per_second),
    measurement_source: stringOnly(source.measurement_source, "legacy_history"),
    measurement_note: stringOnly(source.measurement_note),
    total_duration_ms: number(source.total_duration_ms),
    load_duration_ms: number(source.load_duration_ms),
    prompt_eval_count: number(source.prompt_eval_count),
    prompt_eval_duration_ms: number(source.prompt_eval_duration_ms),
    prompt_tokens_per_second: number(source.prompt_tokens_per_second),
    eval_count: number(source.eval_count) || number(source.estimated_tokens),
    eval_duration_ms: number(source.eval_duration_ms),
    success: source.success === true,
    timed_out: source.timed_out === true,
    output_preview: stringOnly(source.output_preview),
    error: stringOnly(source.error),
    execution_mode: stringOnly(source.execution_mode, "auto"),
    runtime_model_size_bytes: number(source.runtime_model_size_bytes),
    runtime_vram_bytes: number(source.runtime_vram_bytes),
    runtime_gpu_offload_percent: number(source.runtime_gpu_offload_percent),
    runtime_processor: stringOnly(source.runtime_processor, "unknown"),
    runtime_evidence_source: stringOnly(source.runtime_evidence_source),
    autopilot_active_profile: stringOnly(source.autopilot_active_profile),
    tuning: orNull(source.tuning),
    benchmark_protocol: stringOnly(source.benchmark_protocol),
    prompt_sha256: stringOnly(source.prompt_sha256),
    benchmark_protocol_v2: object(source.benchmark_protocol_v2),
    performance_environment_v1: object(source.performance_environment_v1),
    bottleneck_explainer: object(source.bottleneck_explainer),
    measured_decision_v1: object(source.measured_decision_v1),
    proof_card_v1: object(source.proof_card_v1),
    arena_objective: object(source.arena_objective),
    arena_preflight_schema: stringOnly(source.arena_preflight_schema),
    arena_runtime: stringOnly(source.arena_runtime),
    arena_runtime_label: stringOnly(source.arena_runtime_label),
    arena_installed_size_gb: orNull(source.arena_installed_size_gb),
    arena_installed_size_label: stringOnly(source.arena_installed_size_label),
    arena_timeout_seconds: number(source.arena_timeout_seconds),
    arena_memory_tone: stringOnly(source.arena_memory_tone),
    arena_memory_detail: stringOnly(source.arena_memory_detail),
    recommendation_proof: orNull(source.recommendation_proof),
    resource_estimates: orNull(source.resource_estimates),
    machine: machineOf(scan),
  };
}

// The history with `entry` first, cut to its limit.
export function historyWithEntry(history, entry) {
  return [entry, ...history].slice(0, MAX_BENCHMARK_HISTORY);
}

function speed(item) {
  return number(item?.estimated_tokens_per_second);
}

// One row per model identity: how many runs, the latest one and the fastest
// successful one (the earlier of two equal speeds). Rows sort by that best
// speed, a model with no success counting as 0; equal rows keep their order.
export function bestBenchmarkByModel(items) {
  const groups = new Map();
  for (const item of Array.isArray(items) ? items : []) {
    const key = benchmarkModelIdentityKey(item?.model);
    if (!key) continue;
    const group = groups.get(key) || { key, count: 0, last: null, best: null };
    group.count += 1;
    if (!group.last || number(item.created_at_ms) > number(group.last.created_at_ms)) group.last = item;
    if (item.success === true && (!group.best || speed(item) > speed(group.best))) group.best = item;
    groups.set(key, group);
  }
  return [...groups.values()].sort((left, right) => speed(right.best) - speed(left.best));
}

export function historyCountLabel(count) {
  return `${count} récent${count > 1 ? "s" : ""}`;
}

export function testCountLabel(count) {
  return `${count} test${count > 1 ? "s" : ""}`;
}

export function rankLabel(index) {
  return index === 0 ? "Meilleur local" : `#${index + 1}`;
}

// "<tok/s> tok/s<separator><ms> ms" of a group's best run, or the no-success text.
export function bestFigures(group, separator = " · ") {
  if (!group?.best) return "aucune mesure réussie";
  return `${frenchFigure(speed(group.best))} tok/s${separator}${frenchFigure(number(group.best.elapsed_ms), 0)} ms`;
}

export function historyItemOutcome(item) {
  if (item?.success === true) return "succès";
  return benchmarkTimedOut(item) ? "test incomplet" : "erreur";
}

export function isArenaItem(item) {
  return item?.arena_preflight_schema === ARENA_PREFLIGHT_SCHEMA;
}

export function arenaRuntimeLine(item) {
  return `${stringOnly(item?.arena_runtime_label)} · ${stringOnly(item?.arena_installed_size_label)} · délai ${number(item?.arena_timeout_seconds)} s`;
}

// What a stored run answered: its preview on success, else the friendly error.
/** @param {ModelFacts} facts */
export function historyItemAnswer(facts, item) {
  if (item?.success === true) return stringOnly(item.output_preview, "Sortie vide");
  return friendlyBenchmarkError(facts, item);
}


function gpuLine(machine) {
  const gpu = stringOnly(machine?.gpu_name);
  if (!gpu) return "non détecté";
  const vram = number(machine?.vram_gb);
  return vram > 0 ? `${gpu} (${frenchFigure(vram)} Go VRAM)` : gpu;
}

/** @param {ModelFacts} facts */
function itemMarkdown(facts, item) {
  const machine = object(item?.machine) || {};
  const placement = benchmarkPlacementVerdict(item);
  const lines = [
    `### ${benchmarkModelDisplayLabel(facts, item?.model)} - ${historyItemOutcome(item)}`,
    `- Date: ${isoTime(item?.created_at_ms)}`,
    `- Machine: ${stringOnly(machine.name, DEFAULT_MACHINE_NAME)}`,
    `- GPU: ${gpuLine(machine)}`,
    `- RAM: ${frenchFigure(number(machine.ram_gb))} Go`,
    `- Temps: ${frenchFigure(number(item?.elapsed_ms), 0)} ms`,
    `- ${benchmarkSpeedLabel(item)}: ${frenchFigure(speed(item))} tok/s`,
    `- Méthode: ${benchmarkMeasurementLabel(item)}`,
    `- Tokens: ${number(item?.eval_count) || number(item?.estimated_tokens)}`,
    isArenaItem(item) ? `- Runtime arena: ${arenaRuntimeLine(item)}` : "",
    placement ? `- ${placement}` : "",
    item?.success === true ? "" : `- Diagnostic: ${friendlyBenchmarkError(facts, item)}`,
    "```text",
    stringOnly(item?.output_preview),
    "```",
  ];
  return lines.filter((line) => line !== "").join("\n");
}

// The history as Markdown: header, ranking, then the latest twenty runs.
/** @param {ModelFacts} facts */
export function benchmarkHistoryMarkdown(facts, items, now = Date.now()) {
  const list = Array.isArray(items) ? items : [];
  const groups = bestBenchmarkByModel(list);
  const machine = facts?.scan ? stringOnly(facts.scan.name, DEFAULT_MACHINE_NAME) : "non scannée";
  const ranking = groups.length
    ? groups.map(
        (group, index) =>
          `- ${index + 1}. ${benchmarkModelDisplayLabel(facts, group.best?.model || group.last?.model)}: ${bestFigures(group, ", ")} (${testCountLabel(group.count)})`,
      )
    : ["- Aucun benchmark enregistré."];
  return [
    "# Historique benchmarks Kelvanor Local Tarvelo",
    "",
    `- Date export: ${isoTime(now)}`,
    `- Tests locaux: ${list.length}`,
    `- Machine active: ${machine}`,
    "",
    "## Classement local par meilleur débit",
    "",
    ...ranking,
    "",
    "## Derniers tests",
    "",
    list
      .slice(0, MARKDOWN_ITEMS)
      .map((item) => itemMarkdown(facts, item))
      .join("\n\n"),
  ].join("\n");
}
