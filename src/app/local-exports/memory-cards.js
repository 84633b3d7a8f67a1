// @ts-check
// The card sections of the long machine note: one card per model to test or
// compare, and one card per stored benchmark with the arena reading and the
// measured recommendation. Pure: the model facts, the stored history and the
// arena's own winner rule are handed in.

import { ARENA_OBJECTIVE_PROTOCOL, ARENA_PREFLIGHT_SCHEMA } from "../constants.js";
import { benchmarkMeasurementLabel, benchmarkPlacementVerdict, benchmarkSpeedLabel } from "../benchmark/benchmark-text.js";
import { successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { arenaRuntimeLine } from "../benchmark/benchmark-history-text.js";
import { isoTime } from "../ollama/markdown-text.js";
import { estimatedModelSizeLabel } from "../ollama/model-budget.js";
import { modelInfo } from "../ollama/model-info.js";
import { isOllamaModelInstalled, sameOllamaModel } from "../ollama/model-refs.js";
import { actionableOllamaRef, extractModels, modelTitle, ollamaRuntimeCommandLabel, STARTER_MODEL } from "../ollama/model-scan-facts.js";
import { finiteNumber, isObject, list, textOf } from "../shell/values.js";

/** @typedef {import("../page-facts.js").ModelFacts} ModelFacts */

const rec = (value) => (isObject(value) ? value : {});
const given = (value, fallback) => (value === undefined || value === null || value === "" ? fallback : value);

const STARTER_CARD = Object.freeze({ name: "Qwen3 test léger", params: "0.6B", ollama: STARTER_MODEL });

function roleOf(ref, position, recommended) {
  if (ref && sameOllamaModel(ref, STARTER_MODEL)) return "test léger";
  if (ref && ref === recommended) return "modèle recommandé";
  return position < 3 ? "candidat prioritaire" : "compatible";
}

/** @param {ModelFacts} facts */
function modelCard(facts, history, model, position, recommended) {
  const ref = actionableOllamaRef(facts, model);
  const info = rec(modelInfo(facts, ref || modelTitle(model)));
  const measured = ref ? successfulBenchmarkFor(facts?.benchmark, history, ref) : null;
  const status = ref ? (isOllamaModelInstalled(facts, ref) ? "installé" : "à installer") : "compatible non piloté ici";
  return [
    "",
    `## ${modelTitle(model)}`,
    "",
    `- Rôle: ${roleOf(ref, position, recommended)}`,
    `- Référence Ollama: ${ref || "non actionnable dans l'app"}`,
    `- Statut: ${status}`,
    `- Force: ${textOf(info.strength)}`,
    `- Usage: ${textOf(info.fit)}`,
    `- Limite: ${textOf(info.limit)}`,
    `- Taille estimée: ${ref ? estimatedModelSizeLabel(ref) : "variable"}`,
    `- Dernier benchmark: ${
      measured ? `${finiteNumber(measured.estimated_tokens_per_second, 0)} tok/s, ${finiteNumber(measured.elapsed_ms, 0)} ms` : "non mesuré"
    }`,
    `- Commande: ${ref ? `${ollamaRuntimeCommandLabel(facts, ref)} run ${ref}` : "non fournie"}`,
  ];
}

// The starter card first, then the first 8 models of the verdict. `history`
// is the stored benchmark history.
/**
 * @param {ModelFacts} facts
 * @param {any} report
 * @param {unknown[]} history
 */
export function memoryModelCards(facts, report, history) {
  const compatibility = facts?.compatibility;
  const verdict = isObject(compatibility?.compatibility) ? compatibility.compatibility : isObject(compatibility) ? compatibility : {};
  const recommended = textOf(rec(report?.recommended_model).ref);
  const models = list(extractModels(verdict)).slice(0, 8);
  return [
    "# Fiches modèles Kelvanor",
    "",
    "Ces fiches séparent le modèle test, le modèle recommandé et les modèles compatibles à comparer.",
    ...modelCard(facts, history, STARTER_CARD, 0, recommended),
    ...models.flatMap((model, position) => modelCard(facts, history, model, position, recommended)),
  ].join("\n");
}

// Each fact a card may carry has its own line, kept empty when the fact is
// missing, so every card has the same shape.
function optionalLines(entry) {
  const objective = isObject(entry.arena_objective) ? entry.arena_objective : null;
  const proof = isObject(entry.recommendation_proof) ? entry.recommendation_proof : null;
  const resources = isObject(entry.resource_estimates) ? entry.resource_estimates : null;
  const placement = benchmarkPlacementVerdict(entry);
  const checks = list(objective?.checks)
    .map(rec)
    .map((check) => `${textOf(check.label)} ${check.passed === true ? "OK" : "NON"}`);
  return [
    objective
      ? `- Preuve Arena objective: ${textOf(objective.passed_count)}/${textOf(objective.total_count)} (${textOf(objective.score)}/100)`
      : "",
    objective ? `- Vérifications: ${checks.join(" · ")}` : "",
    entry.arena_preflight_schema === ARENA_PREFLIGHT_SCHEMA ? `- Runtime Arena: ${arenaRuntimeLine(entry)}` : "",
    placement ? `- ${placement}` : "",
    proof
      ? `- Recommendation Engine ${textOf(proof.profile_label)}: ${textOf(proof.passed_count)}/${textOf(proof.total_count)} (${textOf(proof.score)}/100)`
      : "",
    resources
      ? `- Ressources: ${given(resources.vram_required_q4_gb, "?")} Go VRAM Q4 estimés · ${given(resources.machine_ram_gb, "?")} Go RAM disponibles · ${
          textOf(resources.storage_label) || "stockage à confirmer"
        }`
      : "",
    entry.error ? `- Erreur: ${textOf(entry.error)}` : "",
  ];
}

function benchmarkCard(entry, now) {
  const created = entry.created_at_ms;
  return [
    "",
    `## Benchmark ${textOf(entry.model) || "modèle local"}`,
    "",
    `- Date: ${isoTime(typeof created === "number" && Number.isFinite(created) ? created : now)}`,
    `- Succès: ${entry.success === true ? "oui" : "non"}`,
    `- ${benchmarkSpeedLabel(entry)}: ${finiteNumber(entry.estimated_tokens_per_second, 0)} tok/s`,
    `- Méthode: ${benchmarkMeasurementLabel(entry)}`,
    `- Latence: ${finiteNumber(entry.elapsed_ms, 0)} ms`,
    `- Tokens: ${finiteNumber(entry.estimated_tokens, 0)}`,
    ...optionalLines(entry),
    "",
    "```text",
    textOf(entry.output_preview),
    "```",
  ];
}

const ARENA_LINES = [
  ["Plus rapide", "fastest", "speed"],
  ["Assistant", "assistant", "assistant"],
  ["Code", "code", "code"],
  ["Mémoire / Obsidian", "memory", "memory"],
];
const ARENA_LATE_LINES = [
  ["Raisonnement court", "reasoning", "reasoning"],
  ["Compromis", "compromise", "compromise"],
];

// `winners(results)` and `winnerLabel(entry, kind)` are the arena's own rules.
function arenaReading(run, winners, winnerLabel) {
  const results = list(run?.results);
  if (!results.length) return [];
  const won = rec(winners(results));
  const line = ([label, key, kind]) => `- ${label}: ${isObject(won[key]) ? winnerLabel(won[key], kind) : "aucun"}`;
  return [
    "",
    "## Lecture Arena",
    "",
    ...ARENA_LINES.map(line),
    `- Protocole: ${run.protocol === ARENA_OBJECTIVE_PROTOCOL ? "Arena objective v1" : "ancien protocole estimatif"}`,
    ...ARENA_LATE_LINES.map(line),
  ];
}

function recommendationDecision(snapshot) {
  if (!isObject(snapshot)) return [];
  const winner = isObject(snapshot.winner) ? snapshot.winner : null;
  return [
    "",
    "## Décision Recommendation Engine v2",
    "",
    `- Profil: ${textOf(snapshot.profile_label)}`,
    `- Verdict: ${textOf(snapshot.verdict)}`,
    `- Confiance: ${textOf(snapshot.confidence)}`,
    winner
      ? `- Modèle à garder: ${textOf(winner.model)} (${textOf(winner.score)}/100, ${textOf(winner.checks) || "0/7"} preuves)`
      : "- Aucun modèle validé.",
    ...list(snapshot.results)
      .map(rec)
      .map(
        (result) =>
          `- ${textOf(result.model)}: ${textOf(result.recommendation_score)}/100 · ${textOf(result.checks) || "0/7"} · ${textOf(result.tokens_per_second)} tok/s · ${textOf(result.elapsed_ms)} ms`,
      ),
    ...list(snapshot.limits).map((limit) => `- Limite: ${textOf(limit)}`),
  ];
}

// `history` is the stored benchmark history (newest first), `arenaRun` the
// last stored arena run, `recommendation` the measured recommendation's
// snapshot (or null), `now` the time a card without date shows.
export function memoryBenchmarkCards({ history, arenaRun = null, winners, winnerLabel, recommendation = null, now = Date.now() }) {
  const entries = list(history).filter(isObject).slice(0, 8);
  return [
    "# Fiches benchmarks locaux",
    "",
    entries.length
      ? "Chaque fiche conserve le modèle, la vitesse, la latence et la lecture utile."
      : "Aucun benchmark local sauvegardé pour l'instant.",
    ...entries.flatMap((entry) => benchmarkCard(entry, now)),
    ...(isObject(arenaRun) ? arenaReading(arenaRun, winners, winnerLabel) : []),
    ...recommendationDecision(recommendation),
  ].join("\n");
}
