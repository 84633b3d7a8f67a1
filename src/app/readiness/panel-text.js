// @ts-check
// What the "Bilan de cette machine" panel shows, worked out from the report:
// the proof card's render key and date, the hero, the four figures, the
// three next steps, the tool rows and the account note. Pure.
import { compatibilityLabel, confidenceLabel, runtimeKindLabel } from "../shell/confidence-text.js";
import { isObject, textOf } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";
import { runtimeVersionNumber } from "../machine/scan-facts.js";

const rec = (value) => (isObject(value) ? value : {});

// The report's VRAM label is a size ("12 Go", "64 Go unifiée") or already
// a phrase ("VRAM non déterminée"): only a size takes the word VRAM.
export const vramPhrase = (label) => {
  const text = textOf(label);
  return /\bGo\b/.test(text) && !/VRAM/.test(text) ? `${text} VRAM` : text || "VRAM non déterminée";
};

// The proof card's machine: each part said, the unknown ones in words.
export function cardMachineLine(machine) {
  const m = rec(machine);
  const size = (value, unit, unknown) => (typeof value === "number" && Number.isFinite(value) ? `${frenchFigure(value)} Go ${unit}` : unknown);
  return [
    textOf(m.cpu) || "processeur non déterminé",
    textOf(m.gpu) || "GPU non déterminé",
    size(m.vram_gb, "VRAM", "VRAM non déterminée"),
    size(m.ram_gb, "RAM", "RAM non déterminée"),
  ].join(" · ");
}

// The runtime that measured: its name and version, not the tool's line.
export function cardRuntimeLine(model) {
  const m = rec(model);
  const version = runtimeVersionNumber(m.ollama_version);
  return `${runtimeKindLabel(m.runtime)} · ${version ? `version ${version}` : "version inconnue"}`;
}

// Which drawing a late digest belongs to: the card's identity on screen.
export function proofCardRenderKey(card) {
  if (!isObject(card)) return "";
  return [
    card.schema,
    rec(card.model).ref,
    rec(card.measurement).measured_at,
    rec(card.measurement).tokens_per_second,
    rec(card.producer).build_id,
    rec(card.links).shared_report,
  ]
    .map((value) => textOf(value))
    .join("|");
}

export function proofMeasuredAtLabel(card) {
  const when = Date.parse(textOf(rec(rec(card).measurement).measured_at) || textOf(rec(card).generated_at));
  if (!Number.isFinite(when)) return "date indisponible";
  const date = new Date(when);
  const two = (n) => String(n).padStart(2, "0");
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

export function proofDigestLabel(digest) {
  const value = textOf(digest);
  return value.length > 24 ? `${value.slice(0, 16)}…${value.slice(-8)}` : value;
}

export function autopilotLabel(snapshot) {
  const autopilot = rec(snapshot);
  if (isObject(autopilot.active)) return `${textOf(autopilot.active.label)} actif`;
  if (isObject(autopilot.recommended)) return `${textOf(autopilot.recommended.label)} conseillé`;
  return "Réglages à mesurer";
}

export function readinessHero(report) {
  const machine = rec(report.machine);
  const runtime = textOf(rec(report.runtime_readiness).label) || "runtime à vérifier";
  const score = report.score === null || report.score === undefined ? "--" : String(report.score);
  let caption = "Diagnostic matériel de ce PC";
  if (report.ready) caption = "Bilan mesuré sur ce PC";
  else if (isObject(report.benchmark)) caption = "Bilan local à confirmer";
  return {
    caption,
    title: report.title,
    line: `${machine.gpu} · ${vramPhrase(machine.vram)} · ${machine.ram} RAM · ${runtime}`,
    score,
    scoreLabel: `Score IA locale ${score} sur 100`,
  };
}

// The arena ran and nobody won: every reading of the report says so in the
// same words, never "not launched" nor a winner.
export const ARENA_WITHOUT_WINNER = "Arena terminée sans gagnant";

export function arenaRanWithoutWinner(report) {
  return isObject(report?.arena) && !textOf(report.arena.compromise);
}

export function readinessFigures(report) {
  const benchmark = isObject(report.benchmark) ? report.benchmark : null;
  const model = isObject(report.recommended_model) ? report.recommended_model : null;
  // A measured winner is the advice the arena and the recommendation engine
  // give; the catalogue's choice stands only until one is measured.
  const winner = textOf(rec(rec(report.recommendation_engine).winner).model);
  const arena = rec(report.arena);
  const decision = isObject(report.measured_decision) ? report.measured_decision : null;
  const primary = textOf(rec(rec(report.bottleneck_explainer).primary).label);
  const historical = report.benchmark_status === "historical_model_absent" ? " · mesure historique, modèle absent du scan actuel" : "";
  let modelDetail = "Le scan choisira un modèle adapté";
  if (winner) modelDetail = "meilleur candidat mesuré";
  else if (model) modelDetail = `${model.ref} · ${model.installed && model.benchmarked ? "installé et mesuré" : model.installed ? "installé" : "à installer"}`;
  return [
    [
      "Preuve locale",
      benchmark ? `${frenchFigure(benchmark.estimated_tokens_per_second)} tok/s` : "À mesurer",
      benchmark ? `${textOf(benchmark.model)} · ${frenchFigure(benchmark.elapsed_ms)} ms${historical}` : "Lance un benchmark court",
    ],
    ["Modèle conseillé", winner || textOf(model?.title) || textOf(model?.ref) || textOf(report.test_model) || "À déterminer", modelDetail],
    [
      "Comparaison Arena",
      textOf(arena.compromise) || (arenaRanWithoutWinner(report) ? ARENA_WITHOUT_WINNER : "À comparer"),
      textOf(arena.compromise)
        ? `${Number(arena.compromise_score) || 0}/100 · ${Number(arena.successful_count) || 0} succès`
        : arenaRanWithoutWinner(report)
          ? "Aucun modèle n'a validé de preuve objective"
          : "Compare au moins deux modèles installés",
    ],
    [
      "Décision mesurée",
      textOf(decision?.headline) || primary || "Non mesuré",
      decision
        ? `${textOf(rec(decision.trend).label)} · ${textOf(rec(decision.action).label)} · ${primary || "diagnostic matériel non disponible"}`
        : "Mesurer avant d'agir",
    ],
  ];
}

// The three next steps; `tuningLabel` is the autopilot's label of a tuning.
/**
 * @param {any} report
 * @param {{ tuningLabel?: (tuning: unknown) => unknown }} [options]
 */
export function readinessNextSteps(report, { tuningLabel = () => "" } = {}) {
  const recommendation = rec(report.recommendation_engine);
  const winner = isObject(recommendation.winner) ? recommendation.winner : null;
  const autopilot = rec(report.model_autopilot);
  const active = isObject(autopilot.active) ? autopilot.active : null;
  const twin = isObject(report.upgrade_digital_twin) ? report.upgrade_digital_twin : null;
  return [
    {
      eyebrow: "Choisir le meilleur modèle",
      title: winner ? textOf(recommendation.verdict) : `Comparer pour le profil ${textOf(rec(report.usage_profile).label)}`,
      detail: winner
        ? `${textOf(winner.model)} · ${textOf(winner.score)}/100 · confiance ${confidenceLabel(recommendation.confidence)}`
        : "Kelvanor soumet deux modèles au même test local et explique son choix.",
      state: winner ? "mesuré" : "à faire",
      feature: "recommendation",
      button: winner ? "Voir le comparatif" : "Ouvrir la comparaison",
    },
    {
      eyebrow: "Optimiser Ollama",
      title: autopilotLabel(autopilot),
      detail: active ? textOf(tuningLabel(active.tuning)) : "Mesure puis applique un profil de contexte et de ressources adapté à cette machine.",
      state: active ? "actif" : "optionnel",
      feature: "autopilot",
      button: active ? "Voir les réglages" : "Mesurer les réglages",
    },
    {
      eyebrow: "Préparer un achat",
      title: textOf(rec(twin?.decision).label) || "Tester un upgrade avant achat",
      detail: twin
        ? `${compatibilityLabel(rec(twin.compatibility).status)} · confiance ${confidenceLabel(rec(twin.compatibility).confidence)}`
        : "Simule GPU, RAM, stockage, alimentation et boîtier sans modifier le PC.",
      state: twin ? "calculé" : "facultatif",
      feature: "digital_twin",
      button: twin ? "Voir le scénario" : "Simuler un upgrade",
    },
  ];
}

export function readinessModuleRows(report) {
  const recommendation = rec(report.recommendation_engine);
  const winner = isObject(recommendation.winner) ? recommendation.winner : null;
  const digest = textOf(rec(report.capability_passport).digest);
  return [
    ["Comparaison par usage", "Recommendation Engine v2", winner ? `${textOf(winner.model)} · ${textOf(winner.score)}/100` : "Non comparé", "recommendation"],
    ["Réglages Ollama", "Model Autopilot", autopilotLabel(report.model_autopilot), "autopilot"],
    ["Suivi des performances", "Flight Recorder", textOf(rec(rec(report.flight_recorder).comparison).headline) || "Aucune référence choisie", "flight"],
    ["Simulation d'upgrade", "Upgrade Digital Twin", textOf(rec(rec(report.upgrade_digital_twin).decision).label) || "Aucun scénario calculé", "digital_twin"],
    ["Passeport de capacité", "Instantané de capacités IA", digest ? `SHA-256 ${digest.slice(0, 12)}…` : "Non généré", "passport"],
    ["Accès local contrôlé", "Passerelle locale", rec(report.local_capability_bridge).running === true ? "Active en lecture seule" : "Désactivée par défaut", "bridge"],
  ];
}

export function readinessAccountNote(accountReady) {
  return accountReady
    ? { ready: true, title: "Rapport partageable prêt", text: "La machine est synchronisée : partage ou exporte le rapport." }
    : { ready: false, title: "Conserver ce bilan", text: "Sauvegarde le PC dans ton compte pour retrouver ses benchmarks et partager le rapport." };
}

// Which readiness controls are enabled or shown.
export function readinessControls({ scanReady, hasCard, synced }) {
  return {
    cardActions: scanReady && hasCard,
    share: hasCard && synced,
    connect: hasCard,
    scanActions: scanReady,
    revoke: synced,
  };
}
