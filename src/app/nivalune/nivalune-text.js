// @ts-check
// Nivalune, the local prompt tool: a fixed rewrite template and a keyword
// grid that scores a prompt before and after. No model is called, so every
// function here is pure and the grid is the whole method.

import { fenced, isoTime } from "../ollama/markdown-text.js";

export const NIVALUNE_METHOD = "heuristique_locale_v1";
export const NIVALUNE_METHOD_LABEL = "Grille locale indicative";
export const DEFAULT_NIVALUNE_REQUEST = "Explique ce que cette machine peut faire tourner en IA locale.";
export const DEFAULT_PROMPT_TITLE = "Prompt optimisé";
const TITLE_CHARS = 90;

const ACTION_VERBS = ["réponds", "explique", "résume", "compare", "écris", "transforme", "analyse"];
const SHAPING_WORDS = ["en", "avec", "sans", "sous", "format", "liste", "tableau", "points", "phrase", "phrases"];
const STRUCTURE_WORDS = ["contexte", "objectif", "contrainte", "contraintes", "critère", "critères", "exemple", "sortie"];
const VAGUE_WORDS = ["truc", "ça", "fais mieux", "améliore", "aide moi"];
const CONTEXT_WORDS = ["contexte", "objectif", "but", "situation"];
const FORMAT_WORDS = ["format", "liste", "tableau", "json", "markdown", "points", "phrase", "phrases"];
const CONSTRAINT_WORDS = ["contrainte", "contraintes", "évite", "sans", "maximum", "minimum", "court", "détaillé"];

function escapeRegExp(value) {
  return value.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// One pattern per list: a keyword counts only where no letter (accented
// ones included), digit or underscore touches it, which `\b` cannot say.
function wordPattern(words) {
  return new RegExp(`(?<![\\p{L}\\p{N}_])(?:${words.map(escapeRegExp).join("|")})(?![\\p{L}\\p{N}_])`, "iu");
}

const ACTION = wordPattern(ACTION_VERBS);
const SHAPING = wordPattern(SHAPING_WORDS);
const STRUCTURE = wordPattern(STRUCTURE_WORDS);
const VAGUE = wordPattern(VAGUE_WORDS);
const CONTEXT = wordPattern(CONTEXT_WORDS);
const FORMAT = wordPattern(FORMAT_WORDS);
const CONSTRAINT = wordPattern(CONSTRAINT_WORDS);

function trimmed(value) {
  return String(value ?? "").trim();
}

function charCount(text) {
  return Array.from(text).length;
}

function wordCount(text) {
  return text.split(/\s+/).filter(Boolean).length;
}

export function scorePromptText(value) {
  const text = trimmed(value);
  const length = charCount(text);
  let score = 20;
  if (length >= 40) score += 12;
  if (length >= 120) score += 10;
  if (text.includes("?")) score += 6;
  if (ACTION.test(text)) score += 10;
  if (SHAPING.test(text)) score += 10;
  if (STRUCTURE.test(text)) score += 14;
  if (wordCount(text) > 90) score -= 8;
  if (VAGUE.test(text)) score -= 8;
  return Math.min(100, Math.max(0, score));
}

export function nivaluneAnalyze(value) {
  const text = trimmed(value);
  const issues = [];
  const strengths = [];
  const check = (passes, issue, strength) => {
    if (passes) {
      if (strength) strengths.push(strength);
    } else {
      issues.push(issue);
    }
  };
  check(
    charCount(text) >= 40,
    "Prompt trop court : le modèle doit deviner le contexte.",
    "Longueur suffisante pour donner une intention.",
  );
  check(CONTEXT.test(text), "Contexte peu explicite.", "Contexte détecté.");
  check(FORMAT.test(text), "Format de sortie non précisé.", "Format de sortie demandé.");
  check(CONSTRAINT.test(text), "Contraintes faibles ou absentes.", "Contraintes présentes.");
  check(text.includes("?") || ACTION.test(text), "Action demandée peu claire.", null);
  return { score: scorePromptText(text), method: NIVALUNE_METHOD, method_label: NIVALUNE_METHOD_LABEL, issues, strengths };
}

// The rewrite of `raw` for the target model `{ model, info }`.
export function nivaluneOptimizedText(raw, { model, info }) {
  const request = trimmed(raw) || DEFAULT_NIVALUNE_REQUEST;
  return [
    "Contexte : tu réponds dans Kelvanor Local Tarvelo, une app qui teste des modèles IA locaux avec Ollama.",
    `Modèle ciblé : ${model}.`,
    `Profil du modèle : ${info?.fit ?? ""}`,
    "",
    "Objectif : répondre clairement à la demande utilisateur ci-dessous, sans inventer de données non fournies.",
    "",
    "Demande utilisateur :",
    request,
    "",
    "Contraintes de réponse :",
    "- réponds en français naturel ;",
    "- commence par la conclusion utile ;",
    "- donne des étapes concrètes si une action est nécessaire ;",
    "- signale les limites ou incertitudes ;",
    "- reste concis : 5 à 8 lignes maximum.",
    "",
    "Format attendu :",
    "1. Verdict court",
    "2. Pourquoi",
    "3. Prochaine action",
  ].join("\n");
}

export function nivaluneOptimize(value, context, now = Date.now()) {
  const raw = trimmed(value);
  const optimized = nivaluneOptimizedText(raw, context);
  return { raw, optimized, before: nivaluneAnalyze(raw), after: nivaluneAnalyze(optimized), model: context.model, created_at_ms: now };
}

// A result read back from the page: the texts as they stand there, scored again.
export function nivaluneResultFrom(optimizedText, rawText, model, now = Date.now()) {
  const optimized = trimmed(optimizedText);
  if (!optimized) return null;
  const raw = trimmed(rawText);
  return { raw, optimized, before: nivaluneAnalyze(raw), after: nivaluneAnalyze(optimized), model, created_at_ms: now };
}



export function nivaluneMarkdown(result, now = Date.now()) {
  if (!result) return "";
  return [
    "# Nivalune Local",
    "",
    `- Date: ${isoTime(now)}`,
    `- Modèle cible: ${result.model}`,
    "- Méthode: grille heuristique locale v1 (contexte, action, format, contraintes)",
    `- Score heuristique avant: ${result.before?.score ?? 0}/100`,
    `- Score heuristique après: ${result.after?.score ?? 0}/100`,
    "",
    "## Prompt original",
    "",
    ...fenced(result.raw),
    "",
    "## Prompt optimisé",
    "",
    ...fenced(result.optimized),
    "",
    "## Usage conseillé",
    "",
    "- Tester ce prompt dans Benchmark Ollama.",
    "- Comparer ensuite le même prompt sur 2 ou 3 modèles dans Arena locale.",
    "- Sauvegarder le prompt dans Obsidian si le résultat est meilleur.",
  ].join("\n");
}

// ---- Library ----

export function promptTitle(result) {
  const source = result?.raw || result?.optimized || DEFAULT_PROMPT_TITLE;
  const firstLine = String(source).split(/\n+/)[0];
  const title = firstLine
    .replace(/^\s*demande utilisateur\s*:\s*/iu, "")
    .trim();
  return Array.from(title).slice(0, TITLE_CHARS).join("") || DEFAULT_PROMPT_TITLE;
}

function score(analysis) {
  const value = Number(analysis?.score);
  return Number.isFinite(value) ? value : 0;
}

export function promptLibraryEntry(result, fallbackModel = "", now = Date.now()) {
  if (!result) return null;
  return {
    id: `prompt-${now}`,
    title: promptTitle(result),
    model: result.model || fallbackModel,
    raw: String(result.raw ?? ""),
    optimized: String(result.optimized ?? ""),
    before_score: score(result.before),
    after_score: score(result.after),
    created_at_ms: now,
  };
}

// The library with `entry` first and no other entry of the same optimised text.
export function libraryWithEntry(library, entry, limit) {
  return [entry, ...library.filter((item) => item.optimized !== entry.optimized)].slice(0, limit);
}

export function promptCountLabel(count) {
  return `${count} prompt${count > 1 ? "s" : ""}`;
}

export function promptLibraryMarkdown(library, now = Date.now()) {
  const lines = ["# Bibliothèque Nivalune Kelvanor", "", `- Date: ${isoTime(now)}`, `- Prompts: ${library.length}`, ""];
  library.forEach((entry, index) => {
    lines.push(
      `## ${index + 1}. ${entry.title}`,
      "",
      `- Modèle cible: ${entry.model}`,
      `- Score: ${Number(entry.before_score) || 0}/100 -> ${Number(entry.after_score) || 0}/100`,
      "",
      ...fenced(entry.optimized),
    );
  });
  return lines.join("\n");
}
