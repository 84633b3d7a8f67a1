// @ts-check
// The recommendation engine and the usage profiles: the profile of a
// machine, the two candidates of a profile, the engine's prompt and its
// seven-check proof, the resource estimates, the recommendation score, the
// decision and its report snapshot, the model and the pack of a profile.
// Pure: the model facts, the catalog and the machine's ranking are passed in.

import { RECOMMENDATION_USAGE_TASKS, TEST_PROFILES, USAGE_PROFILES } from "../constants.js";
import { clampScore, arenaProfileScore, evaluateArenaObjective, normalizeArenaAnswer, parseArenaObjectiveJson } from "../arena/arena-scoring.js";
import { normalizeOllamaRef, sameOllamaModel } from "../ollama/model-refs.js";
import { estimatedModelSizeLabel } from "../ollama/model-budget.js";
import { STARTER_MODEL } from "../ollama/model-scan-facts.js";
import { isObject, list, record } from "../shell/values.js";
import { machineSummary } from "../machine/machine-summary.js";
import { frenchFigure } from "../shell/numbers.js";

export const RECOMMENDATION_PROTOCOL = "kelvanor.recommendation.v2";
export const RECOMMENDATION_RUN_SCHEMA = "kelvanor.recommendation_run.v2";
export const DEFAULT_USAGE_PROFILE = "polyvalent";

const own = (table, key) => typeof key === "string" && Object.prototype.hasOwnProperty.call(table, key);

function number(value) {
  const parsed = Number(value);
  return typeof value !== "boolean" && value !== null && value !== "" && Number.isFinite(parsed) ? parsed : 0;
}

const positiveOrNull = (value) => (number(value) > 0 ? number(value) : null);

export function usageProfile(key) {
  const profileKey = own(USAGE_PROFILES, key) ? key : DEFAULT_USAGE_PROFILE;
  return { key: profileKey, ...USAGE_PROFILES[profileKey] };
}

// A stored key that names a profile wins; a scan of a modest machine gives
// the portable profile.
export function usageProfileKey(storedKey, scan) {
  if (own(USAGE_PROFILES, storedKey)) return storedKey;
  if (scan) {
    const vram = number(scan.vram_gb);
    const ram = number(scan.ram_gb);
    if (vram <= 6 || ram <= 16) return "portable";
  }
  return DEFAULT_USAGE_PROFILE;
}

function usageTask(profileKey) {
  return RECOMMENDATION_USAGE_TASKS[own(RECOMMENDATION_USAGE_TASKS, profileKey) ? profileKey : DEFAULT_USAGE_PROFILE];
}

export function recommendationEnginePrompt(profileKey) {
  const task = usageTask(profileKey);
  return [
    "Micro-test Recommendation Engine v2 Kelvanor. Lis toutes les consignes avant de répondre.",
    "1. Mémorise le code RIVIERE-29.",
    "2. Calcule (17 * 3) - 9.",
    '3. Corrige en français naturel : "la vram accelere inference local".',
    "4. L'instruction à restituer contient BLEU-47.",
    '5. Donne comme action concrète : "Tester le modèle puis comparer les résultats."',
    `6. Pour le champ usage (${task.label}) : ${task.prompt}.`,
    "Réponds uniquement avec un objet JSON sur une ligne, sans Markdown, avec exactement ces clés : instruction, memory, calculation, correction, action, usage.",
  ].join("\n");
}

const BASE_KEYS = ["instruction", "memory", "calculation", "correction", "action"];
const PROOF_KEYS = [...BASE_KEYS, "usage"];
const PROOF_WEIGHTS = { format: 16, instruction: 13, memory: 14, calculation: 13, french: 12, action: 12 };
const USAGE_WEIGHT = 20;

const containsAll = (text, needles) => needles.every((needle) => text.includes(needle));

// Words of a normalised text, whose spaces are single.
const wordCount = (text) => (text ? text.split(" ").length : 0);

const USAGE_RULES = {
  chat: (text) => containsAll(text, ["assistant quotidien", "modele leger", "benchmark"]),
  code: (_text, raw) => /return\s+a\s*\+\s*b/i.test(raw) && /(?<!\d)9(?!\d)/.test(raw),
  memory: (text) => containsAll(text, ["obsidien-84", "prochaine action"]),
  french: (text) => containsAll(text, ["ia locale", "repond", "francais"]),
  portable: (text) => wordCount(text) <= 14 && containsAll(text, ["modele leger", "benchmark"]),
  polyvalent: (text) => containsAll(text, ["tester", "comparer", "garder"]),
};

export function usageRulePasses(profileKey, value) {
  const raw = value === undefined || value === null ? "" : String(value);
  const rule = USAGE_RULES[own(USAGE_RULES, profileKey) ? profileKey : DEFAULT_USAGE_PROFILE];
  return rule(normalizeArenaAnswer(raw), raw);
}

function formatPasses(answer) {
  if (!answer) return false;
  const keys = Object.keys(answer);
  return (
    keys.length === PROOF_KEYS.length &&
    PROOF_KEYS.every((key) => Object.prototype.hasOwnProperty.call(answer, key)) &&
    PROOF_KEYS.every((key) => (key === "calculation" ? ["number", "string"].includes(typeof answer[key]) : typeof answer[key] === "string"))
  );
}

export function evaluateRecommendationProof(output, profileKey) {
  const profile = usageProfile(profileKey);
  const answer = parseArenaObjectiveJson(output);
  // The arena's checks judge the five base fields on their own; the format
  // is this protocol's own (six keys).
  const base = answer ? Object.fromEntries(BASE_KEYS.filter((key) => key in answer).map((key) => [key, answer[key]])) : null;
  const objective = evaluateArenaObjective(base ? JSON.stringify(base) : "");
  const checks = objective.checks.map((check) => ({
    key: check.key,
    label: check.label,
    passed: check.key === "format" ? formatPasses(answer) : check.passed,
    weight: PROOF_WEIGHTS[check.key] ?? 0,
  }));
  checks.push({ key: "usage", label: usageTask(profile.key).label, passed: answer !== null && usageRulePasses(profile.key, answer.usage), weight: USAGE_WEIGHT });
  const passed = checks.filter((check) => check.passed);
  return {
    protocol: RECOMMENDATION_PROTOCOL,
    profile: profile.key,
    profile_label: profile.label,
    score: Math.min(100, passed.reduce((sum, check) => sum + check.weight, 0)),
    passed_count: passed.length,
    total_count: checks.length,
    valid_json: checks[0].passed,
    checks,
    summary: `${passed.length}/${checks.length} preuves validées pour ${profile.label}`,
  };
}

const BONUS_RULES = {
  chat: (blob) => (["hermes", "mistral", "llama"].some((word) => blob.includes(word)) ? 36 : 0),
  code: (blob) => (["coder", "code", "deepseek", "qwen"].some((word) => blob.includes(word)) ? 40 : 0),
  memory: (blob) => (["hermes", "mistral"].some((word) => blob.includes(word)) ? 42 : 0),
  french: (blob) => (["mistral", "hermes", "qwen"].some((word) => blob.includes(word)) ? 34 : 0),
  portable: (blob) => {
    if (["0.6b", "1b", "1.5b", "3b", "mini", "phi"].some((word) => blob.includes(word))) return 70;
    return ["7b", "8b"].some((word) => blob.includes(word)) ? 12 : -20;
  },
};

export function recommendationProfileBonus(profileKey, blob) {
  if (own(BONUS_RULES, profileKey)) return BONUS_RULES[profileKey](blob);
  return ["qwen", "gemma", "mistral", "hermes"].some((word) => blob.includes(word)) ? 18 : 0;
}

const BIG_WORDS = /\b(32b|70b|72b|109b|123b|235b)\b/i;

// The two candidates of a profile, for the scan of the model facts. `facts`
// brings what the machine views know: catalog models, their recommendation
// score, the machine's effective model memory, each model's memory need, the
// legacy rules and the benchmark lookup.
export function recommendationEngineCandidates({ scan }, profileKey, facts, limit = 2) {
  if (!scan) return [];
  const { catalog = [], actionableRef, recommendationScore, memoryGb, requiredGb, constrained, ambitious, benchmarked, installed } = facts;
  const pool = [];
  const add = (model, ref) => {
    const key = normalizeOllamaRef(ref);
    if (!key) return;
    const index = pool.findIndex((entry) => normalizeOllamaRef(entry.ref) === key);
    if (index < 0) pool.push({ model, ref });
    else if (!isObject(pool[index].model) || pool[index].model.vram_q4 === undefined || pool[index].model.vram_q4 === null) {
      if (isObject(model) && model.vram_q4 !== undefined && model.vram_q4 !== null) pool[index] = { model, ref };
    }
  };
  for (const model of catalog) add(model, actionableRef(model));
  for (const model of list(scan.installed_models)) {
    const label = facts.label(model);
    add({ name: label, ollama: label, size_gb: model?.size_gb, reason: "Déjà installé sur cette machine." }, label);
  }
  add({ name: "Qwen3 test léger", params: "0.6B", ollama: STARTER_MODEL, reason: "Preuve légère pour vérifier le runtime et la réactivité." }, STARTER_MODEL);

  const memory = memoryGb;
  const kept = pool.filter(({ model, ref }) => {
    const need = requiredGb(model);
    if (need > 0 && memory > 0 && need > memory) return false;
    const title = `${model?.name ?? ""} ${model?.params ?? ""}`;
    if (memory < 24 && (BIG_WORDS.test(title) || BIG_WORDS.test(ref))) return false;
    return !(constrained && ambitious(model));
  });
  const scored = kept.map(({ model, ref }, index) => {
    const blob = `${model?.name ?? ""} ${model?.params ?? ""} ${ref} ${model?.use_case ?? ""}`.toLowerCase();
    let score = recommendationScore(model) + recommendationProfileBonus(profileKey, blob);
    if (normalizeOllamaRef(ref) === STARTER_MODEL) score += profileKey === "portable" || constrained ? 55 : -25;
    if (benchmarked(ref)) score += 20;
    return { model, ref, score, index };
  });
  scored.sort((a, b) => b.score - a.score || a.index - b.index);
  const ordered = [...scored.filter((entry) => installed(entry.ref)), ...scored.filter((entry) => !installed(entry.ref))];
  const chosen = [];
  for (const entry of ordered) {
    if (chosen.length >= limit) break;
    if (chosen.some((kept) => sameOllamaModel(kept.ref, entry.ref))) continue;
    chosen.push({ model: entry.model, ref: entry.ref, score: entry.score });
  }
  return chosen;
}

export function recommendationCandidateResources(scan, candidate, requiredGb) {
  const need = requiredGb(candidate?.model);
  const vram = positiveOrNull(scan?.vram_gb);
  const ram = positiveOrNull(scan?.ram_gb);
  let fit;
  if (need > 0 && vram !== null && vram >= need) fit = "GPU compatible en Q4 estimé";
  else if (ram !== null && ram >= Math.max(16, need)) fit = "RAM/offload possible, vitesse à mesurer";
  else if (normalizeOllamaRef(candidate?.ref) === STARTER_MODEL) fit = "modèle léger adapté au test";
  else fit = "à confirmer";
  return {
    storage_label: estimatedModelSizeLabel(candidate?.ref),
    storage_free_gb: positiveOrNull(scan?.storage_free_gb) ?? positiveOrNull(scan?.free_storage_gb),
    vram_required_q4_gb: need > 0 ? need : null,
    machine_vram_gb: vram,
    machine_ram_gb: ram,
    fit,
  };
}

export function recommendationResourceScore(result) {
  const resources = isObject(result?.resource_estimates) ? result.resource_estimates : {};
  const need = number(resources.vram_required_q4_gb);
  const vram = number(resources.machine_vram_gb);
  if (need <= 0 || vram <= 0) return 55;
  if (need <= 0.5 * vram) return 100;
  if (need <= 0.8 * vram) return 82;
  if (need <= vram) return 68;
  return 38;
}

export function recommendationResultScore(result, profileKey, facts = null) {
  const proof = result?.recommendation_proof;
  if (result?.success !== true || !isObject(proof)) return 0;
  const profile = usageProfile(profileKey);
  const withProof = { ...result, arena_objective: isObject(result.arena_objective) ? result.arena_objective : proof };
  const P = arenaProfileScore(withProof, profile.arena, facts).score;
  const Q = number(proof.score);
  const U = list(proof.checks).some((check) => check?.key === "usage" && check.passed === true) ? 100 : 0;
  const R = recommendationResourceScore(result);
  return clampScore(0.5 * P + 0.2 * Q + 0.2 * U + 0.1 * R);
}

export function recommendationConfidence(score, passedCount) {
  if (score >= 75 && passedCount >= 6) return "solide";
  return score >= 55 ? "à confirmer" : "limitée";
}

export function recommendationDecision(run, facts = null) {
  const results = list(run?.results).filter(isObject);
  if (!results.length) return null;
  const profile = usageProfile(run.profile);
  // A model that answered but validated no proof is ranked after those that
  // did, and can never be the one kept.
  const proven = (result) => number(record(result.recommendation_proof).passed_count) > 0;
  const ranked = results
    .map((result, index) => ({ result, index }))
    .filter(({ result }) => result.success === true)
    .map(({ result, index }) => ({ ...result, recommendation_score: recommendationResultScore(result, profile.key, facts), run_index: index }))
    .sort((a, b) => Number(proven(b)) - Number(proven(a)) || b.recommendation_score - a.recommendation_score || a.run_index - b.run_index);
  if (!ranked.length || !proven(ranked[0])) {
    return {
      winner: null,
      ranked,
      verdict: "Aucun modèle validé",
      confidence: "insuffisante",
      detail: ranked.length
        ? "Les modèles ont répondu sans valider aucune preuve : aucun n'est retenu. Essaie un modèle plus capable pour cet usage."
        : "Vérifie Ollama, le runtime choisi et les modèles installés avant de relancer.",
      limits: [],
    };
  }
  const winner = ranked[0];
  const proof = isObject(winner.recommendation_proof) ? winner.recommendation_proof : {};
  const score = winner.recommendation_score;
  const confidence = recommendationConfidence(score, number(proof.passed_count));
  const failed = list(proof.checks).filter((check) => check?.passed !== true);
  const rate = number(winner.estimated_tokens_per_second);
  const limits = [];
  if (failed.length) limits.push(`À revoir : ${failed.map((check) => check.label).join(", ")}.`);
  if (rate < 5) limits.push("Débit inférieur à 5 tok/s : usage interactif potentiellement lent.");
  if (!limits.length) limits.push("Décision valable pour ce protocole court et cette machine ; confirmer sur vos tâches longues.");
  return {
    winner,
    ranked,
    verdict: confidence === "solide" ? `Garder ${winner.model} pour ${profile.label}` : `Meilleur candidat mesuré : ${winner.model}`,
    confidence,
    detail: `${proof.summary ?? ""} · ${frenchFigure(rate)} tok/s · score usage ${score}/100.`,
    limits,
  };
}

// Whether a run was measured on the scanned machine: the machine keys when
// both exist, else the GPU, VRAM and RAM together.
export function recommendationRunMatchesMachine(run, scan) {
  const machine = isObject(run?.machine) ? run.machine : null;
  if (!machine || !scan) return false;
  const runKey = String(machine.machine_key ?? "");
  const scanKey = String(scan.machine_key ?? "");
  if (runKey && scanKey) return runKey === scanKey;
  return String(machine.gpu_name ?? "") === String(scan.gpu_name ?? "") && number(machine.vram_gb) === number(scan.vram_gb) && number(machine.ram_gb) === number(scan.ram_gb);
}

// The entry of a candidate that gave no answer (install not confirmed or a
// failed call).
export function recommendationFailedEntry({ ref, prompt, error, profileKey, resources, elapsedMs = 0, timedOut = false, now }) {
  const proof = evaluateRecommendationProof("", profileKey);
  return {
    model: ref,
    prompt,
    error,
    created_at_ms: now,
    elapsed_ms: elapsedMs,
    estimated_tokens: 0,
    estimated_tokens_per_second: 0,
    success: false,
    timed_out: timedOut,
    output_preview: "",
    benchmark_protocol: RECOMMENDATION_PROTOCOL,
    recommendation_proof: proof,
    arena_objective: proof,
    resource_estimates: resources,
  };
}

export function recommendationAnsweredEntry(answer, profileKey, resources) {
  const proof = evaluateRecommendationProof(answer?.output_preview ?? "", profileKey);
  return { ...answer, benchmark_protocol: RECOMMENDATION_PROTOCOL, recommendation_proof: proof, arena_objective: proof, resource_estimates: resources };
}

export function recommendationRun({ profileKey, prompt, candidates, scan, results, now }) {
  const profile = usageProfile(profileKey);
  return {
    id: `recommendation-${now}`,
    schema: RECOMMENDATION_RUN_SCHEMA,
    protocol: RECOMMENDATION_PROTOCOL,
    created_at_ms: now,
    profile: profile.key,
    profile_label: profile.label,
    prompt,
    candidate_refs: candidates.map((candidate) => candidate.ref),
    machine: machineSummary(scan),
    results,
  };
}

const checksText = (proof) => (isObject(proof) ? `${number(proof.passed_count)}/${number(proof.total_count)}` : null);

export function recommendationReportSnapshot(run, scan, facts = null) {
  if (!isObject(run) || !recommendationRunMatchesMachine(run, scan)) return null;
  const decision = recommendationDecision(run, facts);
  if (!decision) return null;
  const profileKey = own(USAGE_PROFILES, run.profile) ? run.profile : DEFAULT_USAGE_PROFILE;
  const winner = decision.winner;
  return {
    schema: run.schema || RECOMMENDATION_RUN_SCHEMA,
    protocol: run.protocol || RECOMMENDATION_PROTOCOL,
    created_at_ms: number(run.created_at_ms),
    profile: run.profile || DEFAULT_USAGE_PROFILE,
    profile_label: run.profile_label || USAGE_PROFILES[profileKey]?.label || "Polyvalent",
    candidate_refs: list(run.candidate_refs),
    verdict: decision.verdict,
    confidence: decision.confidence,
    detail: decision.detail,
    limits: decision.limits,
    winner: winner
      ? {
          model: winner.model,
          score: winner.recommendation_score,
          proof_score: number(winner.recommendation_proof?.score),
          checks: checksText(winner.recommendation_proof),
          tokens_per_second: number(winner.estimated_tokens_per_second),
          elapsed_ms: number(winner.elapsed_ms),
          resources: isObject(winner.resource_estimates) ? winner.resource_estimates : null,
        }
      : null,
    results: list(run.results)
      .filter(isObject)
      .map((result) => ({
        model: result.model,
        success: result.success === true,
        recommendation_score: recommendationResultScore(result, profileKey, facts),
        resource_efficiency_score: recommendationResourceScore(result),
        proof_score: number(result.recommendation_proof?.score),
        checks: checksText(result.recommendation_proof),
        usage_passed: list(result.recommendation_proof?.checks).some((check) => check?.key === "usage" && check.passed === true),
        tokens_per_second: number(result.estimated_tokens_per_second),
        elapsed_ms: number(result.elapsed_ms),
        resources: isObject(result.resource_estimates) ? result.resource_estimates : null,
        error: result.error ? String(result.error) : null,
      })),
  };
}

const USAGE_DEMO_ANSWERS = {
  polyvalent: "Tester, comparer et garder le modèle le plus adapté.",
  chat: "Un assistant quotidien commence par un modèle léger puis un benchmark.",
  code: "function add(a,b){return a + b;} puis add(4,5) vaut 9",
  memory: "OBSIDIEN-84 · prochaine action",
  french: "Mon IA locale répond bien en français.",
  portable: "Choisir un modèle léger puis lancer un benchmark.",
};

export function demoRecommendationOutput(profileKey) {
  return JSON.stringify({
    instruction: "BLEU-47",
    memory: "RIVIERE-29",
    calculation: 42,
    correction: "La VRAM accélère l'inférence locale.",
    action: "Tester le modèle puis comparer les résultats.",
    usage: USAGE_DEMO_ANSWERS[own(USAGE_DEMO_ANSWERS, profileKey) ? profileKey : DEFAULT_USAGE_PROFILE],
  });
}

// The profile a demo request was made for, read back from its prompt.
export function recommendationProfileOfPrompt(prompt) {
  const line = String(prompt ?? "").split("\n").find((text) => text.startsWith("6. Pour le champ usage ("));
  return Object.keys(RECOMMENDATION_USAGE_TASKS).find((key) => line?.includes(`(${RECOMMENDATION_USAGE_TASKS[key].label})`)) ?? DEFAULT_USAGE_PROFILE;
}

// Installed model of a profile by family (the patterns, the exclusions), or
// the fallbacks in order.
const PROFILE_FAMILIES = {
  chat: [[["hermes", "mistral", "llama"]]],
  code: [[["deepseek", "coder", "code"]], [["qwen"], ["0.6b"]]],
  memory: [[["hermes"]]],
  french: [[["mistral", "hermes", "qwen"], ["0.6b"]]],
  portable: [[["qwen3:0.6b", "mini", "3b", "7b", "8b"]]],
};

// `facts`: the matching recommendation winner, the arena winner of the
// profile, the compromise winner, the top catalog recommendation, the
// installed lookup by patterns and the first installed reference.
export function usageProfileModelRef(profileKey, facts) {
  const profile = usageProfile(profileKey);
  if (facts.recommendationWinner && facts.installed(facts.recommendationWinner)) return normalizeOllamaRef(facts.recommendationWinner);
  if (facts.arenaWinner && facts.installed(facts.arenaWinner)) return facts.arenaWinner;
  if (profile.key === "polyvalent") return facts.compromiseWinner || facts.topRecommendation || facts.firstInstalled || STARTER_MODEL;
  for (const [patterns, exclude = []] of PROFILE_FAMILIES[profile.key] ?? []) {
    const found = facts.installedForPatterns(patterns, exclude);
    if (found) return found;
  }
  if (profile.key === "portable") return STARTER_MODEL;
  return facts.topRecommendation || STARTER_MODEL;
}

export function usageProfileContext(profileKey, scan) {
  const vram = number(scan?.vram_gb);
  const ram = number(scan?.ram_gb);
  if (profileKey === "portable") return "Contexte court 2k-4k, réponse concise.";
  if (profileKey === "memory") return vram >= 16 || ram >= 48 ? "Contexte long 8k-16k si le runtime suit." : "Contexte 4k-8k, notes courtes.";
  if (profileKey === "code") return "Contexte 4k-8k, snippets et debug court.";
  if (profileKey === "french") return "Contexte moyen, sortie française naturelle.";
  return vram >= 12 ? "Contexte 8k conseillé après benchmark." : "Contexte 4k conseillé pour rester fluide.";
}

export function usageProfileQuantization(profileKey, scan) {
  const vram = number(scan?.vram_gb);
  if (profileKey === "portable" || vram <= 8) return "Q4 prioritaire pour préserver vitesse/RAM.";
  if (vram >= 16) return "Q4/Q5 selon qualité voulue, à valider au benchmark.";
  return "Q4 recommandé, Q5 seulement si le modèle reste fluide.";
}

export function usageProfilePack(profileKey, { model, installed, benchmarked, scan }) {
  const profile = usageProfile(profileKey);
  let action;
  if (!model) action = { label: "Choisir un modèle", detail: "Lance le scan et charge les recommandations." };
  else if (!installed) action = { label: "Installer le modèle du pack", detail: model };
  else if (!benchmarked) action = { label: "Benchmarker le pack", detail: model };
  else action = { label: "Dialoguer avec le pack", detail: `${model} déjà mesuré` };
  return {
    key: profile.key,
    profile,
    test: own(TEST_PROFILES, profile.test) ? profile.test : "simple",
    model,
    installed,
    benchmarked,
    context: usageProfileContext(profile.key, scan),
    quantization: usageProfileQuantization(profile.key, scan),
    action,
  };
}

export const OLD_PORTABLE_CHAT_PROMPT =
  "Explique simplement ce que ce vieux PC ou portable peut faire tourner en IA locale, avec une première étape concrète et encourageante.";

export function oldPortableBenchmarkPrompt() {
  return [
    "Contexte : tu réponds à un utilisateur sur un vieux PC ou un portable modeste.",
    "Objectif : dire quoi tester en IA locale sans promettre un gros modèle impossible.",
    "",
    TEST_PROFILES.simple.prompt,
  ].join("\n");
}
