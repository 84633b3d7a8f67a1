// @ts-check
// The model arena's plan and reports: the candidate pool, the installed
// candidates in arena order, the preflight and its confirmation text, the
// results and run of a campaign, and the Markdown reports. Pure: the model facts
// and the machine's catalog ranking are passed in.

import { frenchFigure, frenchNumber } from "../shell/numbers.js";
import { normalizeOllamaRef, isOllamaModelInstalled, modelLabel } from "../ollama/model-refs.js";
import { benchmarkTimeoutSeconds, modelInstallSizeBudget } from "../ollama/model-budget.js";
import { benchmarkPreflightSnapshot } from "../benchmark/preflight-card.js";
import { STARTER_MODEL, hasUsableOllamaRuntime, modelTitle } from "../ollama/model-scan-facts.js";
import { friendlyBenchmarkError } from "../benchmark/benchmark-text.js";
import {
  ARENA_OBJECTIVE_PROTOCOL,
  ARENA_USAGE_PROFILES,
  arenaObjectiveFailureLabel,
  arenaRankedResults,
  arenaResultProven,
  arenaWinnerLabel,
  arenaWinners,
  evaluateArenaObjective,
} from "./arena-scoring.js";
import { ARENA_PREFLIGHT_SCHEMA } from "../constants.js";
import { isObject } from "../shell/values.js";
import { machineSummary } from "../machine/machine-summary.js";
import { ramOf, vramOf } from "../machine/scan-facts.js";

export const ARENA_PROTOCOL_LABEL = "Arena objective v1";
export const ARENA_MIN_TIMEOUT_SECONDS = 60;
export const NEED_TWO_MODELS = "Deux modèles installés sont requis.";
export const CANDIDATE_BLOCKED = "Un candidat n'a pas encore de runtime exécutable confirmé.";
const DEFAULT_MACHINE_NAME = "Machine IA locale";

const STARTER = Object.freeze({
  name: "Qwen3 test léger",
  params: "0.6B",
  ref: STARTER_MODEL,
  reason: "Premier modèle conseillé pour vérifier qu'Ollama, le téléchargement et le benchmark fonctionnent.",
});


function number(value) {
  const parsed = Number(value);
  return typeof value !== "boolean" && value !== null && value !== "" && Number.isFinite(parsed) ? parsed : 0;
}

// The machine's memories as the arena says them. A scan that could not read
// a size leaves it out, and a missing size is no 0 Go: it is said in words.
export function arenaMemoryText(machine) {
  const vram = vramOf(machine);
  const ram = ramOf(machine);
  return [
    vram === null ? "VRAM non déterminée" : `${frenchFigure(vram)} Go VRAM`,
    ram === null ? "RAM non déterminée" : `${frenchFigure(ram)} Go RAM`,
  ];
}

// The starter, the first four actionable catalog models (already in
// recommendation order), then the installed models; first occurrence wins.
/**
 * @param {any} facts
 * @param {any[]} [rankedCatalog]
 * @param {(model: any) => string} [actionableRef]
 */
export function arenaCandidatePool(facts, rankedCatalog = [], actionableRef = () => "") {
  const catalog = [];
  for (const model of rankedCatalog) {
    if (catalog.length === 4) break;
    const ref = actionableRef(model);
    if (ref) catalog.push({ name: model?.name || ref, params: model?.params || "", ref, reason: model?.reason || model?.use_case || "", definition: model });
  }
  const installed = (Array.isArray(facts?.scan?.installed_models) ? facts.scan.installed_models : []).map((model) => {
    const label = modelLabel(model);
    const size = number(model?.size_gb);
    return { name: label, params: size > 0 ? `${frenchNumber(size, 1)} Go` : "", ref: label, reason: "Déjà installé sur cette machine." };
  });
  const seen = new Set();
  const pool = [];
  for (const entry of [STARTER, ...catalog, ...installed]) {
    const key = normalizeOllamaRef(entry.ref);
    if (!key || seen.has(key)) continue;
    seen.add(key);
    pool.push(entry);
  }
  return pool;
}

const isHermes = (entry) => normalizeOllamaRef(entry.ref).includes("hermes");

// Installed pool entries: the baseline, the lightest hermes model, the
// others in pool order, then the remaining hermes models, lightest first.
export function arenaInstalledCandidates(facts, pool, limit = 3) {
  const installed = pool.filter((entry) => isOllamaModelInstalled(facts, entry.ref));
  const weight = (entry) => [benchmarkTimeoutSeconds(facts, entry.ref), modelInstallSizeBudget(facts, entry.ref).estimated_download_gb ?? Infinity];
  const hermes = installed
    .filter(isHermes)
    .map((entry, index) => ({ entry, index, weight: weight(entry) }))
    .sort((a, b) => a.weight[0] - b.weight[0] || a.weight[1] - b.weight[1] || a.index - b.index)
    .map((item) => item.entry);
  const baseline = installed.find((entry) => normalizeOllamaRef(entry.ref) === STARTER_MODEL);
  const others = installed.filter((entry) => !isHermes(entry) && entry !== baseline);
  const ordered = new Set([baseline, hermes[0], ...others, ...hermes.slice(1)]);
  ordered.delete(undefined);
  return [...ordered].slice(0, limit);
}

export function arenaPreflightState(facts, candidates) {
  const runtimeReady = hasUsableOllamaRuntime(facts?.scan);
  const entries = candidates.map((definition) => {
    /** @type {any} */
    const snapshot = benchmarkPreflightSnapshot(facts, definition.ref) || {};
    const limit = number(snapshot.timeout_seconds) || benchmarkTimeoutSeconds(facts, definition.ref);
    return {
      definition,
      ref: snapshot.model || definition.ref,
      ...snapshot,
      arena_timeout_seconds: Math.max(ARENA_MIN_TIMEOUT_SECONDS, limit),
    };
  });
  const total = entries.reduce((sum, entry) => sum + entry.arena_timeout_seconds, 0);
  const blocked = entries.some((entry) => !entry.installed || entry.installing || !entry.runtime || !runtimeReady);
  const reason = entries.length < 2 ? NEED_TWO_MODELS : blocked ? CANDIDATE_BLOCKED : "";
  return {
    candidates: entries,
    model_count: entries.length,
    warning_count: entries.filter((entry) => entry.tone === "warning").length,
    total_timeout_seconds: total,
    budget_minutes: Math.max(1, Math.ceil(total / 60)),
    downloads: 0,
    can_run: !reason,
    blocking_reason: reason,
  };
}

export function arenaPreflightEvidence(preflight) {
  return {
    schema: ARENA_PREFLIGHT_SCHEMA,
    model_count: preflight.model_count,
    budget_minutes: preflight.budget_minutes,
    total_timeout_seconds: preflight.total_timeout_seconds,
    downloads: 0,
    sequential: true,
    candidates: preflight.candidates.map((candidate) => ({
      model: candidate.ref,
      label: candidate.label || candidate.ref,
      runtime: candidate.runtime || "",
      runtime_label: candidate.runtime_label || "Runtime non confirmé",
      installed_size_gb: candidate.size_gb ?? null,
      installed_size_label: candidate.size_label || "Taille non confirmée",
      timeout_seconds: candidate.arena_timeout_seconds,
      memory_tone: candidate.tone || "neutral",
      memory_detail: candidate.detail || "",
    })),
  };
}

export function arenaResultPreflightFields(candidate) {
  return {
    arena_preflight_schema: ARENA_PREFLIGHT_SCHEMA,
    arena_runtime: candidate?.runtime || "",
    arena_runtime_label: candidate?.runtime_label || "Runtime non confirmé",
    arena_installed_size_gb: candidate?.size_gb ?? null,
    arena_installed_size_label: candidate?.size_label || "Taille non confirmée",
    arena_timeout_seconds: number(candidate?.arena_timeout_seconds),
    arena_memory_tone: candidate?.tone || "neutral",
    arena_memory_detail: candidate?.detail || "",
  };
}

export function arenaConfirmationText(preflight) {
  const minutes = preflight.budget_minutes;
  return [
    `Lancer la même épreuve sur ${preflight.model_count} modèles installés ?`,
    "",
    ...preflight.candidates.map(
      (candidate) =>
        `- ${candidate.label || candidate.ref} · ${candidate.runtime_label || "Runtime non confirmé"} · ${candidate.size_label || "Taille non confirmée"} · ${candidate.arena_timeout_seconds} s max`,
    ),
    "",
    `Budget maximum : ${minutes} minute${minutes > 1 ? "s" : ""}.`,
    "Téléchargements : 0. Les tests s'exécutent l'un après l'autre.",
    preflight.warning_count > 0
      ? `${preflight.warning_count} candidat(s) utiliseront probablement l'offload RAM ou une marge mémoire faible.`
      : "Tous les candidats ont une marge mémoire plausible, à confirmer par Ollama.",
  ].join("\n");
}

const TIMEOUT_WORDS = ["timeout", "timed out", "stopp", "délai", "delai"];

export function errorLooksTimedOut(error) {
  const lower = String(error ?? "").toLowerCase();
  return TIMEOUT_WORDS.some((word) => lower.includes(word));
}

// A measured answer, with the candidate's preflight and its objective proof.
export function arenaAnsweredResult(answer, candidate) {
  return {
    ...answer,
    ...arenaResultPreflightFields(candidate),
    benchmark_protocol: ARENA_OBJECTIVE_PROTOCOL,
    arena_objective: evaluateArenaObjective(answer?.output_preview ?? ""),
  };
}

// A call that gave no answer (refused, declined or broken).
export function arenaFailedResult({ candidate, prompt, error, startedAt, now }) {
  const text = String(error ?? "") || "Arena Ollama interrompue.";
  return {
    model: candidate.ref,
    prompt,
    created_at_ms: now,
    elapsed_ms: Math.max(0, now - startedAt),
    estimated_tokens: 0,
    estimated_tokens_per_second: 0,
    success: false,
    timed_out: errorLooksTimedOut(text),
    output_preview: "",
    error: text,
    ...arenaResultPreflightFields(candidate),
    benchmark_protocol: ARENA_OBJECTIVE_PROTOCOL,
    arena_objective: evaluateArenaObjective(""),
  };
}

export function arenaRun({ preflight, prompt, scan, results, now }) {
  return {
    id: `arena-${now}`,
    created_at_ms: now,
    protocol: ARENA_OBJECTIVE_PROTOCOL,
    protocol_label: ARENA_PROTOCOL_LABEL,
    preflight,
    prompt,
    machine: machineSummary(scan),
    results,
  };
}

// The candidate's role in the arena's display list. The current benchmark's
// model is the last winner only when that measurement proved something: the
// last round of a campaign nobody won is the current benchmark too.
export function arenaRole(facts, entry, index) {
  const ref = normalizeOllamaRef(entry.ref);
  if (ref === STARTER_MODEL) return "test léger";
  if (arenaResultProven(facts?.benchmark) && normalizeOllamaRef(facts.benchmark.model) === ref) return "dernier gagnant";
  if (isOllamaModelInstalled(facts, ref)) return "installé";
  return index < 2 ? "à comparer" : "option";
}

const WINNER_LINES = [
  ["Meilleur compromis", "compromise", "compromise"],
  ["Plus rapide", "fastest", ""],
  ["Plus réactif", "responsive", ""],
  ["Meilleur assistant", "assistant", "assistant"],
  ["Meilleur code", "code", "code"],
  ["Meilleure mémoire", "memory", "memory"],
  ["Meilleur raisonnement court", "reasoning", "reasoning"],
  ["Meilleur français", "french", "french"],
  ["Vieux PC / portable", "light_laptop", "light_laptop"],
  ["Rappel de contexte", "long_context", "long_context"],
  ["Qualité", "quality", "quality"],
];

// The card's reliability line. Answers that validated no proof are counted
// apart: they are neither a success nor an error.
export function arenaReliabilityLine(winners) {
  const unproven = number(winners?.unproven_count);
  return [
    `${number(winners?.successful_count)} succès`,
    ...(unproven > 0 ? [`${unproven} sans preuve validée`] : []),
    `${number(winners?.incomplete_count)} incomplet(s)`,
    `${number(winners?.error_count)} erreur(s)`,
  ].join(" · ");
}

export function arenaWinnerLines(facts, winners) {
  return WINNER_LINES.map(([label, key, profile]) => [label, winners[key] ? arenaWinnerLabel(winners[key], profile, facts) : "aucun succès"]);
}

// A fence longer than any run of backticks in the text, so an answer can
// never close it early.
function fenced(text) {
  const longest = Math.max(2, ...Array.from(String(text).matchAll(/`+/g), (match) => match[0].length));
  const fence = "`".repeat(longest + 1);
  return [`${fence}text`, String(text), fence];
}

function isoDate(ms) {
  const date = new Date(number(ms));
  return Number.isNaN(date.getTime()) ? new Date(0).toISOString() : date.toISOString();
}

function resultSection(facts, entry, rank) {
  const objective = isObject(entry.arena_objective) ? entry.arena_objective : null;
  const profiles = ARENA_USAGE_PROFILES.filter(({ key }) => key !== "compromise").map(
    ({ key, label }) => `${label} ${entry.arena_profiles?.[key]?.score ?? 0}/100`,
  );
  const checks = objective && Array.isArray(objective.checks) ? objective.checks.map((check) => `${check.label} ${check.passed ? "OK" : "NON"}`) : [];
  const lines = [
    `### ${rank}. ${entry.model ?? ""}`,
    "",
    `- Score Arena: ${entry.arena_score}/100 (${entry.arena_meta?.label ?? ""})`,
    `- Profils: ${profiles.join(" · ")}`,
    `- Preuve objective: ${objective ? `${objective.summary ?? ""} · ${arenaObjectiveFailureLabel(objective)}` : "Ancien protocole estimatif"}`,
  ];
  if (checks.length) lines.push(`- Vérifications: ${checks.join(" · ")}`);
  lines.push(
    `- Exécution: ${entry.arena_runtime_label || entry.runtime || "Runtime non confirmé"} · ${entry.arena_installed_size_label || "Taille non confirmée"}`,
    `- Mémoire: ${entry.arena_memory_detail || "non confirmée"}`,
    `- Temps: ${frenchFigure(number(entry.elapsed_ms), 0)} ms`,
    `- Débit: ${frenchFigure(number(entry.estimated_tokens_per_second))} tok/s`,
    `- Méthode: ${entry.measurement_source || "non précisée"}`,
    `- Tokens: ${number(entry.estimated_tokens)}`,
    `- Détails: ${entry.arena_meta?.reason ?? ""}`,
    `- Lecture: ${entry.success === true ? entry.arena_meta?.label ?? "" : "échec"}`,
  );
  if (entry.success !== true) lines.push(`- Diagnostic: ${friendlyBenchmarkError(facts, entry)}`);
  lines.push("", ...fenced(entry.output_preview ?? ""), "");
  return lines;
}

export function arenaRunMarkdown(facts, run) {
  const results = Array.isArray(run?.results) ? run.results : [];
  const ranked = arenaRankedResults(results, facts);
  const winners = arenaWinners(results, facts);
  const machine = isObject(run?.machine) ? run.machine : {};
  const preflight = isObject(run?.preflight) && run.preflight.schema === ARENA_PREFLIGHT_SCHEMA ? run.preflight : null;
  const objective = run?.protocol === ARENA_OBJECTIVE_PROTOCOL;
  const lines = [
    "# Arena automatique Kelvanor",
    "",
    `- Date: ${isoDate(run?.created_at_ms)}`,
    `- Machine: ${machine.name || DEFAULT_MACHINE_NAME}`,
    `- GPU: ${machine.gpu_name || "non déterminé"} · ${frenchFigure(number(machine.vram_gb))} Go VRAM`,
    `- RAM: ${frenchFigure(number(machine.ram_gb))} Go`,
    `- Protocole: ${objective ? "Arena objective v1 (6 vérifications reproductibles)" : "ancien protocole estimatif"}`,
    `- Préflight: ${
      preflight
        ? `${number(preflight.model_count)} modèles installés · ${number(preflight.budget_minutes)} min max · ${number(preflight.downloads)} téléchargement · exécution séquentielle`
        : "non conservé dans cet ancien run"
    }`,
    `- Prompt: ${String(run?.prompt ?? "").split("\n")[0]}`,
    ...arenaWinnerLines(facts, winners).map(([label, value]) => `- ${label}: ${value}`),
    "",
    "## Résultats",
    "",
    ...ranked.flatMap((entry, index) => resultSection(facts, entry, index + 1)),
    "## Lecture Kelvanor",
    "",
    winners.recommended
      ? `${winners.recommended.model} est le meilleur compromis de ce micro-test sur cette machine.`
      : "Aucun modèle n'a répondu correctement à ce micro-test.",
  ];
  return lines.join("\n");
}

// The report when no campaign has run yet: the machine, the candidates and
// the next step.
export function arenaMarkdown(facts, pool, starterBenchmark) {
  const scan = facts?.scan;
  const installed = pool.filter((entry) => isOllamaModelInstalled(facts, entry.ref)).length;
  return [
    "# Arena locale Kelvanor",
    "",
    `- Machine: ${scan?.name || DEFAULT_MACHINE_NAME}`,
    `- GPU: ${scan?.gpu_name || "non déterminé"} · ${arenaMemoryText(scan).join(" · ")}`,
    `- Dernier test léger: ${starterBenchmark ? `${frenchFigure(number(starterBenchmark.estimated_tokens_per_second))} tok/s` : "pas encore mesuré"}`,
    "",
    "## Candidats",
    "",
    ...pool.slice(0, 6).map((entry, index) => `- ${modelTitle(entry)} · ${arenaRole(facts, entry, index)} · ${entry.ref}`),
    "",
    "## Prochaine action",
    "",
    installed >= 2 ? "Lancer l'Arena sur les modèles installés." : "Installer un deuxième modèle pour lancer l'Arena.",
  ].join("\n");
}
