// @ts-check
// Private workload packs: the catalog lookups, the required terms, the prompt
// of a run, the deterministic evaluation of an answer, the winner and its
// confidence, and the stored form, summary and proof of a run. Pure: the
// catalog is passed in. Nothing raw (custom instruction, answers, error
// texts) leaves a run: the stored form keeps digests and fixed texts only.

import { normalizeArenaAnswer, parseArenaObjectiveJson } from "../arena/arena-scoring.js";
import { isObject, list, stringOnly } from "../shell/values.js";

export const PRIVATE_WORKLOAD_PROTOCOL = "kelvanor.private_workload_pack.v1";
export const PRIVATE_WORKLOAD_RUN_SCHEMA = "kelvanor.private_workload_run.v1";
export const PRIVATE_WORKLOAD_RUN_LIMIT = 12;
export const PRIVATE_WORKLOAD_TERM_LIMIT = 8;
export const PRIVATE_WORKLOAD_CUSTOM_MIN_CHARS = 20;
// What the runner keeps of a pack prompt: a longer one would be cut, and its
// digest would no longer be the digest of what the model received.
export const PRIVATE_WORKLOAD_PROMPT_MAX_CHARS = 3000;

export const PROMPT_TOO_LONG = "La consigne métier est trop longue : le test privé accepte 3000 caractères au plus.";
export const CUSTOM_TOO_SHORT = "La consigne métier doit contenir au moins 20 caractères";
export const CUSTOM_NO_TERM = "Ajoute au moins un terme obligatoire pour une preuve déterministe";
export const NO_PACK = "Aucun pack privé disponible";
const TIMEOUT_ERROR = "Délai local dépassé";
const FAILURE_ERROR = "Échec local ; détails bruts non conservés";


function number(value) {
  const parsed = Number(value);
  return typeof value !== "boolean" && value !== null && value !== "" && Number.isFinite(parsed) ? parsed : 0;
}

function positiveInteger(value, fallback) {
  const parsed = Number(value);
  return Number.isInteger(parsed) && parsed > 0 ? parsed : fallback;
}

export function privateWorkloadBounds(catalog) {
  const policy = isObject(catalog?.policy) ? catalog.policy : {};
  return {
    min: positiveInteger(policy.min_models_per_run, 2),
    max: positiveInteger(policy.max_models_per_run, 3),
    timeout: positiveInteger(policy.timeout_seconds_per_model, 60),
  };
}

export function privateWorkloadPacks(catalog) {
  return list(catalog?.packs).filter((pack) => isObject(pack) && typeof pack.key === "string");
}

// The pack under `key`, else the first pack, else null.
export function privateWorkloadPack(catalog, key) {
  const packs = privateWorkloadPacks(catalog);
  return packs.find((pack) => pack.key === key) || packs[0] || null;
}

const isCustomPack = (pack) => typeof pack?.prompt_template === "string";

// Terms split at commas, semicolons and line feeds, normalised like arena
// answers, without empties or repeats, at most eight.
export function privateWorkloadTerms(value) {
  const terms = [];
  for (const piece of String(value ?? "").split(/[,;\n]/)) {
    const term = normalizeArenaAnswer(piece);
    if (term && !terms.includes(term)) terms.push(term);
    if (terms.length === PRIVATE_WORKLOAD_TERM_LIMIT) break;
  }
  return terms;
}

// Whether the custom fields are complete enough to start (the button's rule).
export function privateWorkloadCustomReady(pack, instruction, termsText) {
  if (!isCustomPack(pack)) return true;
  return String(instruction ?? "").trim().length >= PRIVATE_WORKLOAD_CUSTOM_MIN_CHARS && privateWorkloadTerms(termsText).length > 0;
}

// {pack, prompt, requiredTerms, custom} of a run, or throws with the French
// reason. The user's text goes in through a replacer function, so "$&" and
// the like in an instruction stay literal.
export function privateWorkloadDescriptor(catalog, packKey, instruction = "", termsText = "") {
  const pack = privateWorkloadPack(catalog, packKey);
  if (!pack) throw new Error(NO_PACK);
  if (!isCustomPack(pack)) return { pack, prompt: stringOnly(pack.prompt), requiredTerms: [], custom: false };
  const trimmed = String(instruction ?? "").trim();
  if (trimmed.length < PRIVATE_WORKLOAD_CUSTOM_MIN_CHARS) throw new Error(CUSTOM_TOO_SHORT);
  const requiredTerms = privateWorkloadTerms(termsText);
  if (!requiredTerms.length) throw new Error(CUSTOM_NO_TERM);
  const prompt = pack.prompt_template
    .replace("{{CUSTOM_PROMPT}}", () => trimmed)
    .replace("{{REQUIRED_TERMS}}", () => requiredTerms.join(", "));
  if (prompt.length > PRIVATE_WORKLOAD_PROMPT_MAX_CHARS) throw new Error(PROMPT_TOO_LONG);
  return { pack, prompt, requiredTerms, custom: true };
}

const valueText = (value) => (value === undefined || value === null ? "" : String(value));

function fieldValue(answer, field) {
  if (field === "*") return Object.values(answer).map(valueText).join(" ");
  return valueText(answer[field]);
}

const ALLOWED_FLAGS = /[^gimsuy]/g;

function regexPasses(check, value) {
  try {
    return new RegExp(String(check.pattern ?? ""), String(check.flags ?? "").replace(ALLOWED_FLAGS, "")).test(value);
  } catch {
    return false;
  }
}

function termsOf(check) {
  return list(check.terms).map(normalizeArenaAnswer);
}

function checkPasses(check, answer, responseKeys, requiredTerms) {
  if (check.rule === "exact_json_keys") {
    if (!answer) return false;
    const keys = Object.keys(answer);
    return (
      keys.length === responseKeys.length &&
      responseKeys.every((key) => Object.prototype.hasOwnProperty.call(answer, key)) &&
      keys.every((key) => typeof answer[key] === "string")
    );
  }
  if (!answer) return false;
  const value = fieldValue(answer, check.field ?? "*");
  const normalized = normalizeArenaAnswer(value);
  switch (check.rule) {
    case "regex":
      return regexPasses(check, value);
    case "includes_all":
      return termsOf(check).every((term) => normalized.includes(term));
    case "includes_any":
      return termsOf(check).some((term) => normalized.includes(term));
    case "dynamic_required_terms": {
      const terms = list(requiredTerms).map(normalizeArenaAnswer).filter(Boolean);
      return terms.length > 0 && terms.every((term) => normalized.includes(term));
    }
    default:
      return false;
  }
}

export function evaluatePrivateWorkloadPack(catalog, answer, packKey, requiredTerms = []) {
  const pack = privateWorkloadPack(catalog, packKey);
  if (!pack) {
    return { protocol: PRIVATE_WORKLOAD_PROTOCOL, pack: packKey, score: 0, passed_count: 0, total_count: 0, checks: [], valid_json: false, summary: "Pack privé introuvable" };
  }
  const parsed = parseArenaObjectiveJson(answer);
  const responseKeys = list(catalog?.response_keys);
  const checks = list(pack.checks).map((check) => ({
    key: stringOnly(check.key),
    label: stringOnly(check.label),
    passed: checkPasses(check, parsed, responseKeys, requiredTerms),
    weight: number(check.weight),
  }));
  const passed = checks.filter((check) => check.passed);
  return {
    protocol: PRIVATE_WORKLOAD_PROTOCOL,
    catalog_version: stringOnly(catalog?.version),
    pack: pack.key,
    pack_label: stringOnly(pack.label),
    score: passed.reduce((sum, check) => sum + check.weight, 0),
    passed_count: passed.length,
    total_count: checks.length,
    valid_json: checks.find((check) => check.key === "format")?.passed === true,
    checks,
    summary: `${passed.length}/${checks.length} preuves déterministes validées`,
  };
}

// The successful result with the best score; the faster one between equals,
// then the earlier one. One that passed no check wins nothing, however fast
// it answered.
export function privateWorkloadWinner(results) {
  let best = null;
  for (const result of list(results)) {
    if (result?.success !== true || number(result.passed_count) <= 0) continue;
    if (
      !best ||
      number(result.score) > number(best.score) ||
      (number(result.score) === number(best.score) && number(result.tokens_per_second) > number(best.tokens_per_second))
    ) {
      best = result;
    }
  }
  return best;
}

export function privateWorkloadConfidence(results, winner) {
  const successful = list(results).filter((result) => result?.success === true);
  if (!winner || successful.length < 2) return "faible";
  const scores = successful.map((result) => number(result.score)).sort((a, b) => b - a);
  const gap = scores[0] - scores[1];
  if (successful.every((result) => result.valid_json === true) && gap >= 15) return "élevée";
  return gap >= 5 ? "moyenne" : "faible";
}

// The result of one measured model, from the command's answer and the
// evaluation of its preview. Checks of a failed exchange count as failed.
export function privateWorkloadResult({ model, runtime, answer, evaluation, outputDigest, friendlyError }) {
  const success = answer?.success === true;
  return {
    model,
    runtime,
    success,
    timed_out: answer?.timed_out === true,
    elapsed_ms: number(answer?.elapsed_ms),
    tokens_per_second: number(answer?.estimated_tokens_per_second),
    score: success ? evaluation.score : 0,
    passed_count: success ? evaluation.passed_count : 0,
    total_count: evaluation.total_count,
    valid_json: success && evaluation.valid_json === true,
    checks: evaluation.checks.map((check) => ({ ...check, passed: success && check.passed })),
    output_digest: outputDigest,
    error: success ? "" : friendlyError,
  };
}

// A call that failed before any answer: every number 0, every check failed.
export function privateWorkloadFailedResult({ model, runtime, pack, emptyDigest, friendlyError }) {
  const checks = list(pack?.checks).map((check) => ({ key: stringOnly(check.key), label: stringOnly(check.label), passed: false, weight: number(check.weight) }));
  return {
    model,
    runtime,
    success: false,
    timed_out: false,
    elapsed_ms: 0,
    tokens_per_second: 0,
    score: 0,
    passed_count: 0,
    total_count: checks.length,
    valid_json: false,
    checks,
    output_digest: emptyDigest,
    error: friendlyError,
  };
}

export function privateWorkloadRun({ catalog, descriptor, promptDigest, results, machineKey, now }) {
  const winner = privateWorkloadWinner(results);
  return {
    schema: PRIVATE_WORKLOAD_RUN_SCHEMA,
    protocol: PRIVATE_WORKLOAD_PROTOCOL,
    catalog_version: stringOnly(catalog?.version),
    id: `private-workload-${now}`,
    created_at_ms: now,
    machine_key: stringOnly(machineKey),
    pack: descriptor.pack.key,
    custom: descriptor.custom,
    prompt_digest: promptDigest,
    prompt_length: descriptor.prompt.length,
    required_term_count: descriptor.requiredTerms.length,
    model_count: results.length,
    results,
    winner,
    confidence: privateWorkloadConfidence(results, winner),
  };
}

function storedChecks(checks) {
  return list(checks)
    .filter(isObject)
    .map((check) => ({ key: stringOnly(check.key), label: stringOnly(check.label), passed: check.passed === true, weight: number(check.weight) }));
}

function storedResult(result) {
  const success = result?.success === true;
  const timedOut = result?.timed_out === true;
  return {
    model: stringOnly(result?.model),
    runtime: stringOnly(result?.runtime),
    success,
    timed_out: timedOut,
    elapsed_ms: number(result?.elapsed_ms),
    tokens_per_second: number(result?.tokens_per_second),
    score: number(result?.score),
    passed_count: number(result?.passed_count),
    total_count: number(result?.total_count),
    valid_json: result?.valid_json === true,
    output_digest: stringOnly(result?.output_digest),
    output_persisted: false,
    checks: storedChecks(result?.checks),
    error_code: success ? "" : timedOut ? "timeout" : "local_execution_failed",
    error: success ? "" : timedOut ? TIMEOUT_ERROR : FAILURE_ERROR,
  };
}

// The run as it may be kept: identity, figures, digests and fixed texts.
export function persistedPrivateWorkloadRun(run) {
  const winner = isObject(run?.winner)
    ? { model: stringOnly(run.winner.model), score: number(run.winner.score), tokens_per_second: number(run.winner.tokens_per_second) }
    : null;
  return {
    schema: stringOnly(run?.schema) || PRIVATE_WORKLOAD_RUN_SCHEMA,
    protocol: stringOnly(run?.protocol) || PRIVATE_WORKLOAD_PROTOCOL,
    catalog_version: stringOnly(run?.catalog_version),
    id: stringOnly(run?.id),
    created_at_ms: number(run?.created_at_ms),
    machine_key: stringOnly(run?.machine_key),
    pack: stringOnly(run?.pack),
    custom: run?.custom === true,
    prompt_digest: stringOnly(run?.prompt_digest),
    prompt_length: number(run?.prompt_length),
    prompt_persisted: false,
    required_term_count: number(run?.required_term_count),
    model_count: number(run?.model_count),
    results: list(run?.results).filter(isObject).map(storedResult),
    winner,
    confidence: stringOnly(run?.confidence) || "faible",
    privacy: { local_only: true, cloud_upload: false, prompt_persisted: false, output_persisted: false, raw_content_in_passport: false },
  };
}

// The stored list with `run` first: a run of the same id is replaced and the
// list keeps the twelve newest.
export function privateWorkloadRunsWith(runs, run) {
  return [run, ...list(runs).filter((item) => item?.id !== run.id)].slice(0, PRIVATE_WORKLOAD_RUN_LIMIT);
}

export function privateWorkloadPackSummary(run) {
  const results = list(run?.results).filter(isObject);
  if (!results.length) return null;
  return {
    schema: stringOnly(run.schema) || PRIVATE_WORKLOAD_RUN_SCHEMA,
    protocol: stringOnly(run.protocol) || PRIVATE_WORKLOAD_PROTOCOL,
    catalog_version: stringOnly(run.catalog_version),
    created_at_ms: number(run.created_at_ms),
    pack: stringOnly(run.pack),
    custom: run.custom === true,
    prompt_digest: stringOnly(run.prompt_digest),
    prompt_persisted: false,
    model_count: number(run.model_count) || results.length,
    winner: isObject(run.winner)
      ? { model: stringOnly(run.winner.model), score: number(run.winner.score), tokens_per_second: number(run.winner.tokens_per_second) }
      : null,
    confidence: stringOnly(run.confidence) || "faible",
    results: results.map((result) => ({
      model: stringOnly(result.model),
      success: result.success === true,
      score: number(result.score),
      checks: `${number(result.passed_count)}/${number(result.total_count)}`,
      tokens_per_second: number(result.tokens_per_second),
      output_digest: stringOnly(result.output_digest),
      output_persisted: false,
    })),
    privacy: { local_only: true, cloud_upload: false, raw_content_included: false },
  };
}

function isoDate(ms) {
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) ? new Date(0).toISOString() : date.toISOString();
}

export function privateWorkloadMarkdown(catalog, summary) {
  if (!summary) return "";
  const label = privateWorkloadPacks(catalog).find((pack) => pack.key === summary.pack)?.label || summary.pack;
  const lines = [
    "# Tests privés Kelvanor",
    "",
    `- Date: ${isoDate(summary.created_at_ms)}`,
    `- Protocole: ${summary.protocol}`,
    `- Catalogue: ${summary.catalog_version}`,
    `- Pack: ${label}${summary.custom ? " (personnalisé)" : ""}`,
    `- Empreinte de la consigne: SHA-256 ${summary.prompt_digest}`,
    "- Consigne brute conservée: non",
    "- Réponses brutes conservées: non",
    "- Envoi cloud: non",
    `- Confiance du classement: ${summary.confidence}`,
    summary.winner ? `- Modèle gagnant: ${summary.winner.model} (${summary.winner.score}/100)` : "- Modèle gagnant: aucun",
    "",
    "## Résultats",
    ...summary.results.map((result) => {
      const figures = result.success ? `${result.score}/100 · ${result.checks} checks · ${result.tokens_per_second} tok/s` : "échec";
      return `- ${result.model}: ${figures} · sortie SHA-256 ${result.output_digest || "absente"}`;
    }),
    "",
    "## Limites",
    "- Le score vérifie des critères déterministes bornés ; il ne mesure pas toute la qualité du modèle.",
    "- Aucun raisonnement interne ou contenu privé brut n'est exporté dans cette preuve.",
    "- Le résultat décrit cette machine, ce runtime, ce pack et ce moment précis.",
  ];
  return lines.join("\n");
}

// The models whose benchmark time limit passes the pack's bound per model.
export function privateWorkloadSlowModels(models, timeoutFor, limit) {
  return models.filter((ref) => timeoutFor(ref) > limit);
}

// The selection brought in line with what is offered: gone models dropped,
// filled up to the minimum in offered order, cut to the maximum by dropping
// the most recently added. `selection` is an ordered Set, changed in place.
export function syncPrivateWorkloadSelection(selection, offered, { min, max }) {
  for (const ref of [...selection]) if (!offered.includes(ref)) selection.delete(ref);
  for (const ref of offered) {
    if (selection.size >= min) break;
    selection.add(ref);
  }
  while (selection.size > max) selection.delete([...selection].pop());
  return selection;
}

// The demo answer of a pack, found from the prompt the demo receives.
export function demoPrivateWorkloadPreview(prompt) {
  const value = String(prompt ?? "");
  /** @type {Array<[string, { answer: string, evidence: string, action: string }]>} */
  const answers = [
    ["Test privé Kelvanor - Code.", { answer: "function add(a,b){return a + b;}", evidence: "L'addition de 4 et 5 produit la somme 9 après correction.", action: "Tester add(4,5) dans JavaScript." }],
    ["Test privé Kelvanor - Français.", { answer: "Mon IA locale répond bien en français.", evidence: "Accord de locale et accents sur répond et français.", action: "Relire puis comparer la phrase corrigée." }],
    ["Test privé Kelvanor - Résumé.", { answer: "La machine est déjà solide et aucun achat n'est requis avant comparaison.", evidence: "16 Go de VRAM, 64 Go de RAM, qwen3:8b mesuré à 42 tok/s.", action: "Lancer un second benchmark puis comparer." }],
    ["Test privé Kelvanor - Mémoire Obsidian.", { answer: "Titre : Mémoire projet\nTags : #obsidian #local-ai", evidence: "OBSIDIAN-84 · MEMORY-21 · garder hermes3:8b pour la mémoire projet.", action: "Prochaine action : lancer un benchmark." }],
  ];
  const known = answers.find(([start]) => value.startsWith(start));
  if (known) return JSON.stringify(known[1]);
  const terms = value.match(/Les termes obligatoires sont : (.*)\.$/s)?.[1] ?? "";
  return JSON.stringify({
    answer: terms.split(", ").join(" "),
    evidence: "Réponse construite uniquement depuis la consigne locale.",
    action: "Vérifier puis valider le résultat.",
  });
}
