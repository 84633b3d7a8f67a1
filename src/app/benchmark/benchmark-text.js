// @ts-check
// How a benchmark result is told: outcome, friendly errors, method, speed,
// placement and the short quality verdict. The history, the flight recorder
// and the reports reuse these texts, so they live apart from the panel code.

import { normalizeOllamaRef, sameOllamaModel } from "../ollama/model-refs.js";
import { modelInstallSizeBudget, roundTenth } from "../ollama/model-budget.js";
import { catalogModelForOllamaRef, effectiveModelMemoryGb, formatGb, modelTitle } from "../ollama/model-scan-facts.js";
import { frenchFigure } from "../shell/numbers.js";
/** @typedef {import("../page-facts.js").ModelFacts} ModelFacts */

const CUDA_SIGNALS = [
  "unsupported toolchain",
  "cuda error",
  "llama-server process has terminated",
  "0xc0000409",
  "ptx was compiled",
];

function lower(value) {
  return String(value ?? "").toLowerCase();
}

function hasAny(text, needles) {
  return needles.some((needle) => text.includes(needle));
}

function rate(result) {
  const value = Number(result?.estimated_tokens_per_second);
  return Number.isFinite(value) ? value : 0;
}

export function friendlyOllamaError(error) {
  const raw = String(error ?? "");
  const text = raw.toLowerCase();
  if (hasAny(text, CUDA_SIGNALS)) {
    return "Ollama a planté côté CUDA sur ce GPU/driver. Utilise « Retester sans GPU » : si le modèle marche en CPU, le pilote/runtime GPU est bien la cause et le matériel principal reste utilisable.";
  }
  if (hasAny(text, ["impossible de lancer ollama", "no such file", "os error 2"])) {
    return "Ollama n'est pas détecté. Installe Ollama, relance l'app, puis réessaie.";
  }
  if (hasAny(text, ["stopp", "timeout", "timed out"])) {
    return "Téléchargement interrompu : connexion lente ou modèle trop lourd. Réessaie avec un modèle plus petit ou augmente le délai.";
  }
  if (hasAny(text, ["not found", "pull model manifest"])) {
    return "Modèle introuvable dans Ollama. Le catalogue doit être corrigé ou le nom du modèle a changé.";
  }
  return raw;
}

export function isCudaBenchmarkFailure(result) {
  if (!result || result.success) return false;
  return hasAny(lower(result.error || result.output_preview), CUDA_SIGNALS);
}

export function benchmarkTimedOut(result) {
  if (result?.timed_out === true) return true;
  const text = `${lower(result?.error)} ${lower(result?.output_preview)}`;
  return hasAny(text, ["timeout", "timed out", "stopp", "délai dépassé", "delai depasse"]);
}

export function benchmarkOutcomeLabel(result) {
  if (result?.success) return "Test réussi";
  if (benchmarkTimedOut(result)) return "Test incomplet · délai dépassé";
  if (isCudaBenchmarkFailure(result)) return "Test bloqué · GPU/CUDA";
  return "Test terminé avec erreur";
}

const HERMES_KEY = "hermes3:8b";
const MIXTRAL_KEY = "nous-hermes2-mixtral:8x7b";

export function benchmarkModelIdentityKey(model) {
  if (sameOllamaModel(model, HERMES_KEY)) return HERMES_KEY;
  if (sameOllamaModel(model, MIXTRAL_KEY)) return MIXTRAL_KEY;
  return normalizeOllamaRef(model);
}

/** @param {ModelFacts} facts */
export function benchmarkModelDisplayLabel(facts, model) {
  const ref = normalizeOllamaRef(model) || "modèle local";
  const key = benchmarkModelIdentityKey(model);
  if (key === HERMES_KEY) return `Hermes 3 8B · ${ref}`;
  if (key === MIXTRAL_KEY) return `Nous Hermes 2 Mixtral 8x7B · ${ref}`;
  const entry = catalogModelForOllamaRef(facts, model);
  return entry ? `${modelTitle(entry)} · ${ref}` : ref;
}

/** @param {ModelFacts} facts */
export function friendlyBenchmarkError(facts, result) {
  if (!benchmarkTimedOut(result)) {
    return friendlyOllamaError(result?.error || result?.output_preview || "Sortie vide");
  }
  const label = benchmarkModelDisplayLabel(facts, result?.model);
  const seconds = Math.max(1, Math.round((Number(result?.elapsed_ms) || 0) / 1000));
  const size = modelInstallSizeBudget(facts, result?.model).estimated_download_gb ?? 0;
  const memory = effectiveModelMemoryGb(facts?.scan);
  if (size >= 20 && memory > 0 && size > 0.9 * memory) {
    return `${label} : délai de test atteint après ${seconds} s. Le modèle pèse environ ${formatGb(size)} pour ${formatGb(memory)} de mémoire GPU disponible et utilise l'offload RAM. Le test est incomplet, pas une preuve d'incompatibilité. Relance « Bench long » ou teste Hermes 3 8B.`;
  }
  return `${label} : délai de test atteint après ${seconds} s avant une réponse complète. Ce résultat est incomplet, pas une preuve que le modèle est incompatible. Relance le test ou essaie un modèle plus léger.`;
}

export function benchmarkExecutionLabel(result) {
  return result?.execution_mode === "cpu" ? "CPU seulement" : "Automatique GPU/CPU";
}

export function benchmarkMeasurementIsExact(result) {
  return result?.measurement_source === "ollama_api";
}

export function benchmarkSpeedLabel(result) {
  return benchmarkMeasurementIsExact(result) ? "Débit mesuré" : "Débit estimé";
}

const MEASUREMENT_LABELS = {
  ollama_api: "Mesuré par Ollama API",
  ollama_api_estimate: "API Ollama · débit partiellement estimé",
  ollama_cli_estimate: "Estimation de secours via Ollama CLI",
  // A run that failed before any measure: nothing was measured, which is
  // not an old measure whose method went unrecorded.
  unavailable: "Aucune mesure · le test n'a pas abouti",
};

// Sources whose timings come from Ollama's own reply.
const API_SOURCES = new Set(["ollama_api", "ollama_api_estimate"]);

// Why a measure said to succeed cannot stand for the model's speed: no
// answer or no output token, or an API reply without any of Ollama's
// timings (its rate divides by a round trip). "" when it can, or when it
// already failed. The backend refuses such measures; this reads those it
// kept before it did, so no reader takes one for a success.
// Only what a record holds is judged: a member it lacks (older records
// kept fewer) says nothing either way.
export function unusableMeasureReason(result) {
  if (result?.success !== true) return "";
  const held = (value) => value !== undefined && value !== null;
  const counts = [result.eval_count, result.estimated_tokens].filter(held);
  const noToken = counts.length > 0 && !counts.some((count) => Number(count) > 0);
  const texts = [result.output_text, result.output_preview].filter((text) => typeof text === "string");
  const noAnswer = held(result.output_chars) ? !(Number(result.output_chars) > 0) : texts.length > 0 && texts.every((text) => text.trim() === "");
  if (noToken || noAnswer) return "Mesure inutilisable : le modèle n'a renvoyé aucun jeton de sortie.";
  const timed = Number(result.eval_duration_ms) > 0 || Number(result.total_duration_ms) > 0;
  if (API_SOURCES.has(result.measurement_source) && !timed) return "Mesure inutilisable : Ollama n'a renvoyé aucune durée de génération.";
  return "";
}

// A measure as every reader takes it: one that cannot stand reads as the
// failed measure it is, with its reason and no rate; others are unchanged.
export function readMeasure(result) {
  const reason = unusableMeasureReason(result);
  return reason ? { ...result, success: false, error: reason, estimated_tokens_per_second: 0 } : result;
}

// A stored source such as "constructor" must not find the object's own
// prototype members.
export function benchmarkMeasurementLabel(result) {
  const source = result?.measurement_source;
  return Object.hasOwn(MEASUREMENT_LABELS, source) ? MEASUREMENT_LABELS[source] : "Ancienne mesure locale · méthode non enregistrée";
}

function above0(value) {
  const number = Number(value);
  return Number.isFinite(number) && number > 0 ? number : null;
}

export function benchmarkMetricDetails(result) {
  const parts = [];
  const load = above0(result?.load_duration_ms);
  const prefill = above0(result?.prompt_tokens_per_second);
  const generation = above0(result?.eval_duration_ms);
  if (load !== null) parts.push(`chargement ${frenchFigure(load)} ms`);
  if (prefill !== null) parts.push(`préremplissage ${frenchFigure(prefill)} tok/s`);
  if (generation !== null) parts.push(`génération ${frenchFigure(generation)} ms`);
  return parts.join(" · ");
}

export function benchmarkRuntimeSizeLabel(bytes) {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return "";
  return `${frenchFigure(roundTenth(bytes / 1024 ** 3))} Go`;
}

function offloadPercent(result) {
  const value = Number(result?.runtime_gpu_offload_percent);
  return Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0;
}

export function benchmarkPlacementVerdict(result) {
  if (result?.runtime_evidence_source !== "ollama_api_ps") return "";
  const processor = lower(result?.runtime_processor);
  if (!["gpu", "hybrid", "cpu"].includes(processor)) return "";
  let offload = offloadPercent(result);
  // Ollama reports 0 for a model held whole on the GPU when it omits the split.
  if (processor === "gpu" && offload === 0) offload = 100;
  const vram = benchmarkRuntimeSizeLabel(result?.runtime_vram_bytes);
  const size = benchmarkRuntimeSizeLabel(result?.runtime_model_size_bytes);
  const footprint = vram && size ? ` · ${vram} / ${size} placés en VRAM` : "";
  const where = { hybrid: "hybride GPU + RAM", gpu: "GPU", cpu: "CPU/RAM" }[processor];
  return `Placement mesuré : ${where} · ${frenchFigure(roundTenth(offload))} % du modèle sur le GPU${footprint}.`;
}

/** @param {ModelFacts} facts */
export function benchmarkQualityVerdict(facts, result) {
  const tokens = rate(result);
  const preview = Array.from(String(result?.output_preview ?? "").trim()).length;
  const processor = lower(result?.runtime_processor);
  const offload = offloadPercent(result);
  if (!result?.success) {
    if (benchmarkTimedOut(result)) return "Qualité non évaluée : le test s'est arrêté avant une réponse complète.";
    if (friendlyBenchmarkError(facts, result).includes("CUDA")) {
      return "Échec benchmark : problème CUDA/Ollama probable, ne juge pas le modèle tant que le runtime n'est pas stabilisé.";
    }
    return "Qualité courte : échec ou réponse incomplète, ne pas retenir ce modèle sans retest.";
  }
  if (processor === "hybrid" && offload > 0 && offload < 70 && tokens < 8) {
    return "Verdict d'usage : exécutable avec offload RAM, mais trop lent pour être recommandé comme modèle quotidien sur cette machine.";
  }
  if (processor === "cpu" && tokens < 8) {
    return "Verdict d'usage : exécution CPU confirmée, mais débit trop faible pour un usage quotidien confortable.";
  }
  if (tokens >= 40 && Number(result?.elapsed_ms) <= 6000 && preview >= 80) {
    return "Qualité courte : très bon candidat, réponse exploitable et vitesse confortable.";
  }
  if (tokens >= 12 && preview >= 60) {
    return "Qualité courte : correct pour valider la machine, à comparer avec un modèle plus qualitatif.";
  }
  if (tokens > 0 && preview >= 30) return "Qualité courte : utilisable pour test léger, mais probablement limité au quotidien.";
  return "Qualité courte : preuve technique obtenue, qualité à confirmer avec un prompt plus long.";
}

/** @param {ModelFacts} facts */
function answerOrError(facts, result) {
  if (result?.success) return String(result.output_preview || "") || "Sortie vide";
  return friendlyBenchmarkError(facts, result);
}

// The result card, line by line; the first line is the card's title.
/** @param {ModelFacts} facts */
export function benchmarkCardLines(facts, result) {
  const lines = [
    `${benchmarkOutcomeLabel(result)} - ${benchmarkModelDisplayLabel(facts, result?.model)}`,
    `Temps de réponse : ${frenchFigure(Number(result?.elapsed_ms) || 0)} ms${benchmarkTimedOut(result) ? " - test interrompu" : ""}`,
    `${benchmarkSpeedLabel(result)} : ${frenchFigure(rate(result))} tok/s`,
    `Méthode : ${benchmarkMeasurementLabel(result)}`,
  ];
  const details = benchmarkMetricDetails(result);
  if (details) lines.push(`Détails : ${details}`);
  lines.push(`Exécution : ${benchmarkExecutionLabel(result)}`);
  const placement = benchmarkPlacementVerdict(result);
  if (placement) lines.push(placement);
  lines.push(benchmarkQualityVerdict(facts, result));
  lines.push(answerOrError(facts, result));
  return lines;
}

// The operation-console lines of a result, as {kind, text}.
/** @param {ModelFacts} facts */
export function benchmarkConsoleLines(facts, result) {
  const timedOut = benchmarkTimedOut(result);
  const failureKind = timedOut ? "alerte" : "erreur";
  const lines = [
    {
      kind: result?.success ? "ok" : failureKind,
      text: `${benchmarkOutcomeLabel(result)} : ${benchmarkModelDisplayLabel(facts, result?.model)}`,
    },
    {
      kind: "bench",
      text: `Temps: ${frenchFigure(Number(result?.elapsed_ms) || 0, 0)} ms · ${benchmarkSpeedLabel(result)}: ${frenchFigure(rate(result))} tok/s · ${benchmarkMeasurementLabel(result)} · Mode: ${result?.execution_mode === "cpu" ? "CPU seul" : "automatique"}`,
    },
  ];
  const details = benchmarkMetricDetails(result);
  if (details) lines.push({ kind: "bench", text: details });
  const placement = benchmarkPlacementVerdict(result);
  if (placement) lines.push({ kind: "bench", text: placement });
  lines.push(
    result?.success
      ? { kind: "réponse", text: String(result.output_preview || "") || "Sortie vide" }
      : { kind: failureKind, text: friendlyBenchmarkError(facts, result) },
  );
  return lines;
}

// A backend failure text that means the run was stopped by its time limit.
export function errorMeansTimeout(error) {
  return hasAny(lower(error), ["timeout", "timed out", "stopp", "délai", "delai"]);
}

export const BENCHMARK_ANSWER_INSTRUCTION = "Réponse finale uniquement, une phrase courte en français.";

// The prompt as a benchmark record keeps it: trimmed, cut to 500 characters
// and closed by the short-answer instruction; empty means the standard prompt.
export function benchmarkPreparedPrompt(prompt, standardPrompt) {
  const text = Array.from(String(prompt ?? "").trim()).slice(0, 500).join("");
  if (!text) return standardPrompt;
  if (text === standardPrompt) return text;
  return `${text}\n${BENCHMARK_ANSWER_INSTRUCTION}`;
}
