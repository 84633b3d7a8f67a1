// @ts-check
// Short French descriptions of a model, chosen by its family and its size
// words, for the chat context, the notes and the model cards.

import { isOllamaModelInstalled, normalizeOllamaRef } from "./model-refs.js";
import { estimatedModelSizeLabel } from "./model-budget.js";
import { catalogModelForOllamaRef, formatGb, modelTitle } from "./model-scan-facts.js";
/** @typedef {import("../page-facts.js").ModelFacts} ModelFacts */

const FAMILIES = [
  {
    words: ["deepseek", "coder", "code"],
    strength: "génération et explication de code, débogage court",
    fit: "assistant code local",
    limit: "moins à l'aise en rédaction générale et en conversation longue",
  },
  {
    words: ["hermes"],
    strength: "suivi d'instructions, synthèse et notes de projet",
    fit: "assistant mémoire et décisions",
    limit: "plus lent qu'un petit modèle pour les tests rapides",
  },
  {
    words: ["qwen"],
    strength: "réponses rapides, raisonnement court et bon français",
    fit: "assistant général et test de la machine",
    limit: "les petites tailles restent limitées en connaissances et en nuance",
  },
  {
    words: ["mistral"],
    strength: "rédaction claire et synthèse en français",
    fit: "assistant généraliste de rédaction",
    limit: "contexte et raisonnement plus courts que les grands modèles récents",
  },
  {
    words: ["llama"],
    strength: "polyvalence et large écosystème de variantes",
    fit: "assistant généraliste",
    limit: "français parfois moins naturel que les modèles spécialisés",
  },
];

const DEFAULT_FAMILY = {
  strength: "à mesurer sur cette machine",
  fit: "usage à confirmer par un test local",
  limit: "qualité et vitesse à vérifier par un benchmark",
};

function sizeNote(ref) {
  if (/(32b|70b)/.test(ref)) return "Demande beaucoup de mémoire : à réserver aux machines bien équipées.";
  if (ref.includes("14b")) return "Taille intermédiaire : bon compromis si la VRAM suit.";
  if (/(8b|7b)/.test(ref)) return "Taille courante : tient sur la plupart des cartes de 8 Go.";
  return "Commence par un test court pour confirmer la vitesse.";
}

/** @param {ModelFacts} facts */
export function modelInfo(facts, value) {
  const ref = normalizeOllamaRef(value);
  const family = FAMILIES.find((entry) => entry.words.some((word) => ref.includes(word))) || DEFAULT_FAMILY;
  const entry = catalogModelForOllamaRef(facts, ref);
  return {
    title: entry ? modelTitle(entry) : ref || "modèle local",
    strength: family.strength,
    fit: family.fit,
    limit: family.limit,
    next: sizeNote(ref),
    size: estimatedModelSizeLabel(ref),
    vram: formatGb(entry?.vram_q4),
    installed: isOllamaModelInstalled(facts, ref),
  };
}

// The information card of a model, told on the status line where the click
// was: title, strength, best use, limit, size and the next step.
export function modelInfoText(info) {
  const size = info.vram && info.vram !== "--" ? `${info.size} · ${info.vram} VRAM Q4` : info.size;
  return [
    `${info.title} (${info.installed ? "installé" : "non installé"}, ${size})`,
    `Point fort : ${info.strength}`,
    `Usage : ${info.fit}`,
    `Limite : ${info.limit}`,
    info.next,
  ].join(" · ");
}
