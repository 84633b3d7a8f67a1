// @ts-check
// Arena scoring: reading a model's answer to the arena micro-test, the six
// objective checks, the overall and per-profile scores of a measured result,
// the ranking of a run and the winner of each profile. Pure: the model facts are only
// read for the friendly error of a failed result.

import { benchmarkTimedOut, friendlyBenchmarkError } from "../benchmark/benchmark-text.js";
import { isObject } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";

export const ARENA_OBJECTIVE_PROTOCOL = "kelvanor.arena.objective.v1";

export const ARENA_USAGE_PROFILES = Object.freeze([
  { key: "speed", label: "Plus rapide", family: [] },
  { key: "assistant", label: "Assistant", family: ["hermes", "mistral", "llama"] },
  { key: "code", label: "Code", family: ["coder", "code", "deepseek", "qwen"] },
  { key: "memory", label: "Mémoire / Obsidian", family: ["hermes"] },
  { key: "reasoning", label: "Raisonnement court", family: ["qwen", "deepseek", "mistral", "hermes"] },
  { key: "french", label: "Français", family: ["mistral", "qwen", "hermes"] },
  { key: "long_context", label: "Rappel de contexte", family: ["14b", "32b", "70b", "llama", "qwen", "mixtral"] },
  { key: "light_laptop", label: "Vieux PC / portable", family: ["0.6b", "mini", "3b", "7b", "8b", "phi", "qwen"] },
  { key: "quality", label: "Qualité", family: ["14b", "8b", "hermes", "mistral", "qwen", "deepseek"] },
  { key: "compromise", label: "Compromis", family: [] },
]);

const ANSWER_KEYS = ["instruction", "memory", "calculation", "correction", "action"];


function finite(value) {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

const rateOf = (result) => finite(result?.estimated_tokens_per_second);
const elapsedOf = (result) => finite(result?.elapsed_ms);
const succeeded = (result) => result?.success === true;

// An answer that validated none of the objective checks proves nothing,
// however fast it came, so it wins nothing: no profile, no rate, no
// recommendation. A result of the earlier estimate protocol has no checks and
// is judged on its answer alone.
export function arenaResultProven(result) {
  if (!isObject(result) || !succeeded(result)) return false;
  return !isObject(result.arena_objective) || finite(result.arena_objective.passed_count) > 0;
}

// Nearest integer, halves up, bounded to 0..100; anything else counts as 0.
export function clampScore(value) {
  const number = Number(value);
  return Math.min(100, Math.max(0, Math.round(Number.isFinite(number) ? number : 0)));
}

export function parseArenaObjectiveJson(output) {
  const text = String(output ?? "")
    .trim()
    .replace(/^```(?:json)?\s*/i, "")
    .replace(/\s*```$/, "");
  const start = text.indexOf("{");
  const end = text.lastIndexOf("}");
  if (start < 0 || end <= start) return null;
  try {
    const value = JSON.parse(text.slice(start, end + 1));
    return isObject(value) ? value : null;
  } catch {
    return null;
  }
}

export function normalizeArenaAnswer(value) {
  return String(value ?? "")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/\u2019/g, "'")
    .replace(/\s+/g, " ")
    .trim()
    .toLowerCase();
}

const includesAll = (value, needles) => {
  const text = normalizeArenaAnswer(value);
  return needles.every((needle) => text.includes(needle));
};

const OBJECTIVE_CHECKS = [
  {
    key: "format",
    label: "JSON conforme",
    weight: 20,
    passes: (answer) =>
      Object.keys(answer).length === ANSWER_KEYS.length &&
      ANSWER_KEYS.every((key) => Object.prototype.hasOwnProperty.call(answer, key)) &&
      ANSWER_KEYS.every((key) =>
        key === "calculation" ? ["number", "string"].includes(typeof answer[key]) : typeof answer[key] === "string",
      ),
  },
  { key: "instruction", label: "Instruction exacte", weight: 16, passes: (answer) => includesAll(answer.instruction, ["bleu-47"]) },
  { key: "memory", label: "Rappel mémoire", weight: 18, passes: (answer) => String(answer.memory ?? "").trim() === "RIVIERE-29" },
  {
    key: "calculation",
    label: "Calcul court",
    weight: 16,
    passes: (answer) =>
      typeof answer.calculation === "number" ? answer.calculation === 42 : /(?<!\d)42(?!\d)/.test(String(answer.calculation ?? "")),
  },
  {
    key: "french",
    label: "Correction française",
    weight: 15,
    passes: (answer) => includesAll(answer.correction, ["vram", "accelere", "inference", "locale"]),
  },
  { key: "action", label: "Action concrète", weight: 15, passes: (answer) => includesAll(answer.action, ["tester", "comparer"]) },
];

export function evaluateArenaObjective(output) {
  const answer = parseArenaObjectiveJson(output);
  const checks = OBJECTIVE_CHECKS.map(({ key, label, weight, passes }) => ({
    key,
    label,
    passed: answer !== null && passes(answer) === true,
    weight,
  }));
  const passed = checks.filter((check) => check.passed);
  return {
    protocol: ARENA_OBJECTIVE_PROTOCOL,
    score: passed.reduce((sum, check) => sum + check.weight, 0),
    passed_count: passed.length,
    total_count: checks.length,
    valid_json: checks[0].passed,
    checks,
    summary: `${passed.length}/${checks.length} preuves objectives validées`,
  };
}

export function arenaObjectiveFailureLabel(evaluation) {
  if (!isObject(evaluation)) return "Ancien protocole estimatif";
  const failed = (Array.isArray(evaluation.checks) ? evaluation.checks : []).filter((check) => check?.passed !== true);
  return failed.length ? `À revoir : ${failed.map((check) => check.label).join(", ")}` : "Les 6 vérifications sont validées";
}

// The first row whose limit the value stays under gives the points.
function byLimit(value, rows, otherwise) {
  const row = rows.find(([limit]) => value <= limit);
  return row ? row[1] : otherwise;
}

function overallLabel(score) {
  if (score >= 78) return "excellent";
  if (score >= 62) return "bon compromis";
  if (score >= 45) return "correct";
  return "limite";
}

function profileLabel(score) {
  if (score >= 78) return "excellent";
  if (score >= 62) return "bon";
  if (score >= 45) return "correct";
  return "limite";
}

function failure(result, facts) {
  return {
    score: 0,
    label: benchmarkTimedOut(result) ? "délai dépassé" : "erreur",
    reason: friendlyBenchmarkError(facts, result),
  };
}

const previewOf = (result) => String(result?.output_preview ?? "");
const charCount = (text) => Array.from(text).length;

export function arenaScoreResult(result, facts = null) {
  if (!succeeded(result)) return { ...failure(result, facts), speedScore: 0, latencyScore: 0, answerScore: 0 };
  const rate = rateOf(result);
  const elapsed = elapsedOf(result);
  const timedOut = benchmarkTimedOut(result);
  const objective = result.arena_objective;
  let speedScore;
  let latencyScore;
  let answerScore;
  let score;
  let reason;
  if (isObject(objective)) {
    speedScore = Math.min(20, Math.round((rate / 80) * 20));
    latencyScore = byLimit(elapsed, [[1500, 10], [3000, 8], [6000, 6], [12000, 3]], 1);
    answerScore = finite(objective.score);
    score = clampScore(0.7 * answerScore + speedScore + latencyScore - (timedOut ? 12 : 0));
    reason = `${finite(objective.passed_count)}/${finite(objective.total_count)} preuves objectives, ${frenchFigure(rate)} tok/s, ${frenchFigure(elapsed, 0)} ms.`;
  } else {
    const length = charCount(previewOf(result));
    speedScore = Math.min(45, Math.round((rate / 80) * 45));
    latencyScore = byLimit(elapsed, [[1500, 25], [3000, 20], [6000, 14], [12000, 8]], 4);
    answerScore = length >= 120 ? 25 : length >= 60 ? 18 : length >= 20 ? 11 : 5;
    score = Math.min(100, Math.max(1, speedScore + latencyScore + answerScore + 5 - (timedOut ? 12 : 0)));
    reason = `${frenchFigure(rate)} tok/s, ${frenchFigure(elapsed, 0)} ms, réponse ${length >= 60 ? "exploitable" : "courte"}.`;
  }
  return { score, speedScore, latencyScore, answerScore, label: overallLabel(score), reason };
}

/** @type {Array<[string[], number, string]>} */
const SCALE_ROWS = [
  [["0.5b", "0.6b", "1b", "1.5b", "1.7b"], 4, "test léger"],
  [["3b", "4b", "mini"], 12, "léger"],
  [["7b", "8b", "9b"], 22, "assistant local"],
  [["12b", "14b", "17b", "mixtral", "8x7b"], 28, "qualité"],
  [["27b", "32b", "70b"], 30, "gros modèle"],
];

function modelScale(model) {
  const ref = String(model ?? "").toLowerCase();
  const row = SCALE_ROWS.find(([patterns]) => patterns.some((pattern) => ref.includes(pattern)));
  return row ? { score: row[1], tier: row[2] } : { score: 16, tier: "standard" };
}

const TINY_PATTERNS = ["0.5b", "0.6b", "1b", "1.5b", "1.7b"];
const TINY_PENALTIES = { speed: 0, light_laptop: 0, compromise: 18, assistant: 14, memory: 14, quality: 14, long_context: 14, reasoning: 14 };

function tinyPenalty(model, profile) {
  const ref = String(model ?? "").toLowerCase();
  if (!TINY_PATTERNS.some((pattern) => ref.includes(pattern))) return 0;
  return TINY_PENALTIES[profile] ?? 8;
}

// Word tests with ASCII word boundaries: an accented letter at a word's
// edge only counts beside one of A-Z, a-z, 0-9 or _.
function hasWord(text, words) {
  return new RegExp(`\\b(?:${words.join("|")})\\b`, "i").test(text);
}

const isStructured = (text) => /^\s*[-*#\d]/m.test(text) || text.includes(":");

const OUTPUT_SIGNALS = {
  code: (text, length) =>
    (hasWord(text, ["function", "import", "return"]) || /\b(?:def|class|const|let) \w/i.test(text) || /\w```\w/.test(text) ? 24 : 6) +
    (length > 100 ? 10 : 0),
  memory: (text) => {
    const lower = text.toLowerCase();
    const found = ["tag:", "tags:", "#", "obsidian", "prochaine action", "décision", "decision", "note"].some((needle) => lower.includes(needle));
    return (found ? 24 : 8) + (isStructured(text) ? 10 : 0);
  },
  reasoning: (text, length) =>
    (hasWord(text, ["parce que", "donc", "éviter", "priorité", "conseille", "vram", "ram"]) ? 22 : 8) + (length >= 80 ? 10 : 0),
  french: (text, length) =>
    (hasWord(text, ["vous", "votre", "machine", "modèle", "réponse", "important", "conseil", "étape"]) ? 20 : 7) +
    (/[àâäçéèêëîïôöùûüÿœæ]/i.test(text) ? 8 : 0) +
    (length >= 70 ? 8 : 0),
  long_context: (text, length) => (length >= 180 ? 22 : length >= 100 ? 14 : 6) + (isStructured(text) ? 8 : 0),
  light_laptop: (text, length) => (length >= 40 ? 12 : 6) + (hasWord(text, ["simple", "rapide", "léger", "test", "installer"]) ? 12 : 0),
  quality: (text, length) =>
    (length >= 120 ? 18 : 8) + (isStructured(text) ? 8 : 0) + (hasWord(text, ["limite", "incertitude", "prochaine", "action", "verdict"]) ? 8 : 0),
  assistant: (text, length) => (length >= 80 ? 18 : 8) + (/[.!?]\s/.test(text) ? 8 : 0) + (isStructured(text) ? 6 : 0),
};

function outputSignal(preview, profile) {
  const text = preview.trim();
  if (!text) return 0;
  const length = charCount(text);
  const signal = OUTPUT_SIGNALS[profile] ?? ((_, size) => (size >= 80 ? 20 : size >= 30 ? 12 : 5));
  return clampScore(signal(text, length));
}

function profileOf(key) {
  return ARENA_USAGE_PROFILES.find((profile) => profile.key === key) ?? null;
}

function objectiveProfileScore(result, key) {
  const objective = result.arena_objective;
  const passed = new Set((Array.isArray(objective.checks) ? objective.checks : []).filter((check) => check?.passed === true).map((check) => check.key));
  const c = (name) => (passed.has(name) ? 100 : 0);
  const O = clampScore(objective.score);
  const speed = clampScore((rateOf(result) / 80) * 100);
  const latency = byLimit(elapsedOf(result), [[1200, 100], [2500, 80], [5000, 60], [12000, 35]], 15);
  const formulas = {
    speed: () => 0.75 * speed + 0.25 * latency,
    assistant: () =>
      0.2 * c("format") + 0.15 * c("instruction") + 0.1 * c("memory") + 0.1 * c("calculation") + 0.2 * c("french") + 0.15 * c("action") + 0.05 * speed + 0.05 * latency,
    code: () => 0.25 * c("format") + 0.2 * c("instruction") + 0.2 * c("calculation") + 0.1 * c("memory") + 0.1 * c("french") + 0.1 * c("action") + 0.05 * speed,
    memory: () => 0.2 * c("format") + 0.2 * c("instruction") + 0.4 * c("memory") + 0.1 * c("action") + 0.05 * c("french") + 0.05 * speed,
    reasoning: () => 0.2 * c("format") + 0.2 * c("instruction") + 0.35 * c("calculation") + 0.1 * c("memory") + 0.1 * c("action") + 0.05 * speed,
    french: () => 0.2 * c("format") + 0.15 * c("instruction") + 0.1 * c("memory") + 0.05 * c("calculation") + 0.35 * c("french") + 0.1 * c("action") + 0.05 * speed,
    long_context: () => 0.2 * c("format") + 0.15 * c("instruction") + 0.5 * c("memory") + 0.1 * c("action") + 0.05 * speed,
    light_laptop: () => 0.3 * O + 0.5 * speed + 0.2 * latency,
    quality: () => 0.75 * O + 0.1 * speed + 0.15 * latency,
  };
  const raw = (formulas[key] ?? (() => 0.6 * O + 0.25 * speed + 0.15 * latency))();
  const score = clampScore(raw - (benchmarkTimedOut(result) ? 10 : 0));
  const label = profileOf(key)?.label ?? "Profil";
  return {
    score,
    label: profileLabel(score),
    reason: `${label} : ${score}/100, preuve objective ${finite(objective.passed_count)}/${finite(objective.total_count)}.`,
    speed,
    latency,
    objective: O,
  };
}

function estimateProfileScore(result, key, facts) {
  const M = arenaScoreResult(result, facts);
  const rate = rateOf(result);
  const elapsed = elapsedOf(result);
  const speed = Math.min(40, Math.round((rate / 100) * 40));
  const latency = byLimit(elapsed, [[1200, 24], [2500, 20], [5000, 14], [12000, 7]], 3);
  const output = outputSignal(previewOf(result), key);
  const profile = profileOf(key);
  const ref = String(result.model ?? "").toLowerCase();
  const family = profile?.family.length ? (profile.family.some((pattern) => ref.includes(pattern)) ? 16 : -8) : 0;
  const scale = modelScale(result.model);
  const tiny = tinyPenalty(result.model, key);
  const formulas = {
    speed: () => speed + latency + Math.min(18, M.answerScore) + 12,
    assistant: () => 0.34 * M.score + output + family + 0.35 * scale.score + 14,
    code: () => 0.35 * M.speedScore + 0.35 * M.latencyScore + output + family + 14,
    memory: () => 0.3 * M.score + output + family + 0.45 * scale.score + 18,
    reasoning: () => 0.44 * M.score + output + family + 10,
    french: () => 0.46 * M.score + output + family + 10,
    long_context: () => 1.05 * M.answerScore + 0.2 * M.speedScore + output + family + 0.45 * scale.score + (elapsed <= 20000 ? 8 : -6),
    light_laptop: () => 0.62 * speed + 0.72 * latency + output + family + (rate >= 20 ? 10 : 0),
    quality: () => 0.42 * M.score + output + family + 0.4 * scale.score + (elapsed <= 15000 ? 8 : -4),
  };
  const raw = (formulas[key] ?? (() => 14 + 0.3 * M.score + 0.14 * speed + 0.14 * latency + 0.28 * output + 0.54 * scale.score))();
  const score = clampScore(raw - (benchmarkTimedOut(result) ? 10 : 0) - tiny);
  return {
    score,
    label: profileLabel(score),
    reason: `${profile?.label ?? "Profil"} : ${score}/100, ${frenchFigure(rate)} tok/s, ${frenchFigure(elapsed, 0)} ms, ${scale.tier}.`,
    speed,
    latency,
    output,
    family,
    scale: scale.score,
    tinyPenalty: tiny,
  };
}

export function arenaProfileScore(result, profile = "compromise", facts = null) {
  if (!succeeded(result)) return failure(result, facts);
  return isObject(result.arena_objective) ? objectiveProfileScore(result, profile) : estimateProfileScore(result, profile, facts);
}

export function arenaRankedResults(results, facts = null) {
  const list = Array.isArray(results) ? results.filter(isObject) : [];
  return list
    .map((result) => {
      const meta = arenaScoreResult(result, facts);
      const profiles = Object.fromEntries(ARENA_USAGE_PROFILES.map(({ key }) => [key, arenaProfileScore(result, key, facts)]));
      return { ...result, arena_score: meta.score, arena_meta: meta, arena_profiles: profiles };
    })
    .sort((left, right) => right.arena_score - left.arena_score);
}

// The first of the highest: a later result must score strictly more.
function firstHighest(items, valueOf) {
  let best = null;
  let bestValue = -Infinity;
  for (const item of items) {
    const value = valueOf(item);
    if (value > bestValue) {
      best = item;
      bestValue = value;
    }
  }
  return best;
}

export function arenaProfileWinner(results, profile, facts = null) {
  const proven = (Array.isArray(results) ? results : []).filter(arenaResultProven);
  const scored = proven.map((result) => ({ result, meta: arenaProfileScore(result, profile, facts) }));
  const best = firstHighest(scored, (entry) => entry.meta.score);
  if (!best) return null;
  return { ...best.result, arena_profile: profile, arena_profile_score: best.meta.score, arena_profile_meta: best.meta };
}

export function arenaWinner(results, facts = null) {
  return arenaRankedResults(results, facts).find(arenaResultProven) ?? null;
}

export function arenaWinners(results, facts = null) {
  const list = Array.isArray(results) ? results.filter(isObject) : [];
  const successful = list.filter(arenaResultProven);
  const best = arenaWinner(list, facts);
  const winner = (profile) => arenaProfileWinner(list, profile, facts);
  const fastest = firstHighest(successful, rateOf);
  const responsive = firstHighest(successful, (result) => -(elapsedOf(result) > 0 ? elapsedOf(result) : 999999));
  const assistant = winner("assistant") ?? best;
  const reasoning = winner("reasoning") ?? best;
  const compromise = winner("compromise") ?? best;
  const failed = list.filter((result) => !succeeded(result));
  const timedOut = failed.filter((result) => benchmarkTimedOut(result));
  return {
    recommended: compromise ?? best,
    compromise,
    fastest,
    responsive,
    assistant,
    code: winner("code") ?? best,
    memory: winner("memory") ?? assistant ?? best,
    reasoning,
    french: winner("french") ?? reasoning ?? best,
    long_context: winner("long_context") ?? best,
    light_laptop: winner("light_laptop") ?? fastest ?? best,
    quality: winner("quality") ?? reasoning ?? best,
    successful_count: successful.length,
    unproven_count: list.filter((result) => succeeded(result) && !arenaResultProven(result)).length,
    incomplete_count: timedOut.length,
    failed_count: failed.length,
    error_count: failed.length - timedOut.length,
  };
}

function storedScore(...values) {
  return values.find((value) => typeof value === "number" && Number.isFinite(value));
}

export function arenaDisplayScore(entry, profile = "", facts = null) {
  if (!isObject(entry)) return 0;
  if (profile) {
    const stored = storedScore(
      entry.arena_profile === profile ? entry.arena_profile_score : undefined,
      isObject(entry.arena_profiles) ? entry.arena_profiles[profile]?.score : undefined,
    );
    return clampScore(stored ?? arenaProfileScore(entry, profile, facts).score);
  }
  return clampScore(storedScore(entry.arena_score) ?? arenaScoreResult(entry, facts).score);
}

export function arenaWinnerLabel(entry, profile = "", facts = null) {
  if (!isObject(entry)) return "aucun";
  const rate = rateOf(entry);
  return `${entry.model ?? ""} · ${arenaDisplayScore(entry, profile, facts)}/100${rate > 0 ? ` · ${frenchFigure(rate)} tok/s` : ""}`;
}
