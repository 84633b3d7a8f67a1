// @ts-check
// The "Candidat Ollama local" panel's rules, without the page around them:
// which routed local models may be the candidate and which one is chosen,
// the request, the acceptance of a result against the page's current
// preflight state, and what the panel says in each case.
import { frenchNumber } from "../shell/numbers.js";
import { isObject } from "../shell/values.js";
import { frenchCompare } from "../shell/french-order.js";

export const TOLVENAR_OLLAMA_CANDIDATE_REQUEST_SCHEMA = "kelvanor.tolvenar_ollama_candidate_request.v3";
export const TOLVENAR_OLLAMA_CANDIDATE_RESULT_SCHEMA = "kelvanor.tolvenar_ollama_candidate_result.v3";
export const CANDIDATE_DURATIONS = [180, 300, 600];

const CANDIDATE_PREFIXES = ["local-model:ollama_native:", "local-model:ollama_wsl:"];
const MODEL_PART = /^[A-Za-z0-9._:/-]{1,180}$/;
const SLUG_TAIL = /^[A-Za-z0-9_-]{1,76}$/;
const HEX64 = /^[0-9a-fA-F]{64}$/;
const BLOCKERS = ["peer_candidates_not_run", "local_energy_not_measured", "hidden_check_families_public_in_source", "same_user_vault_isolation_not_enforced"];

export const CANDIDATE_CONSENT = Object.freeze({
  confirmed: true,
  scope: "ollama_local_hidden_holdout_candidate_v3",
  candidate_model_allowed: true,
  external_network_access: false,
  loopback_ollama_allowed: true,
  paid_api_allowed: false,
  hidden_suite_allowed: true,
  generated_code_execution_allowed: true,
});

// What a candidate run must say of its own confinement, member by member.
export const CANDIDATE_SECURITY = Object.freeze({
  candidate_received_public_prompt_only: true,
  candidate_filesystem_context_supplied: false,
  candidate_tool_access: false,
  external_network_requested: false,
  loopback_ollama_requested: true,
  source_repository_mounted: false,
  hidden_suite_mounted: false,
  hidden_seed_runtime_inputs_used: true,
  hidden_seed_material_available_before_submission: false,
  hidden_observations_returned: false,
  credentials_read_by_kelvanor: false,
  raw_model_output_returned: false,
  raw_model_output_persisted: false,
  generated_code_executed: true,
  evaluator_process_isolated: true,
  temporary_workspace_removed: true,
  paths_returned: false,
});

function modelPartOk(part) {
  return MODEL_PART.test(part) && !part.startsWith("/") && !part.includes("..") && !part.includes("//");
}

export function isTolvenarOllamaCandidateId(value) {
  if (typeof value !== "string") return false;
  const prefix = CANDIDATE_PREFIXES.find((p) => value.startsWith(p));
  return prefix !== undefined && modelPartOk(value.slice(prefix.length));
}

// The model name inside a candidate id.
export function tolvenarCandidateModelRef(id) {
  const text = typeof id === "string" ? id : "";
  const prefix = CANDIDATE_PREFIXES.find((p) => text.startsWith(p));
  return prefix ? text.slice(prefix.length) : text;
}

const candidateName = (candidate) => (typeof candidate.label === "string" && candidate.label ? candidate.label : candidate.id);

// The routed local models that may write the game, in French order of name.
export function localModelCandidates(router) {
  const candidates = isObject(router) && Array.isArray(router.candidates) ? router.candidates : [];
  return candidates
    .filter((c) => isObject(c) && c.available === true && c.provider === "ollama" && c.kind === "local_model" && isTolvenarOllamaCandidateId(c.id))
    .sort((a, b) => frenchCompare(candidateName(a), candidateName(b)))
    .map((c) => ({ id: c.id, label: candidateName(c) }));
}

// The kept choice while it is listed; else the recommended model, the first
// that is not the starter model, the first, or nothing.
export function chooseCandidateModel(candidates, current, { recommendedRef = "", sameModel, isStarter }) {
  if (candidates.some((c) => c.id === current)) return current;
  const recommended = recommendedRef ? candidates.find((c) => sameModel(tolvenarCandidateModelRef(c.id), recommendedRef)) : undefined;
  const chosen = recommended ?? candidates.find((c) => !isStarter(tolvenarCandidateModelRef(c.id))) ?? candidates[0];
  return chosen ? chosen.id : "";
}

// The compiled experiment's Ollama worker: first ready "ollama-local"
// stack, its first worker binding, when its id is a candidate id.
export function experimentOllamaCandidate(compileResult) {
  const stacks = compileResult?.experiment?.candidate_stacks;
  if (!Array.isArray(stacks)) return null;
  const stack = stacks.find((s) => isObject(s) && s.key === "ollama-local" && s.available === true);
  const bindings = Array.isArray(stack?.bindings) ? stack.bindings : [];
  const worker = bindings.find((b) => isObject(b) && b.role === "worker");
  return isObject(worker?.candidate) && isTolvenarOllamaCandidateId(worker.candidate.candidate_id) ? worker.candidate : null;
}

// The stored receipt of the vault matches the suite the experiment was compiled with.
export function hiddenSuiteReady(receipt, compileResult) {
  const suite = compileResult?.experiment?.protocol?.hidden_suite;
  return (
    isObject(receipt) &&
    isObject(suite) &&
    suite.status === "locally_sealed" &&
    suite.suite_id === receipt.suite_id &&
    suite.digest === receipt.suite_digest &&
    suite.receipt_digest === receipt.integrity?.digest
  );
}

export function candidateRequest({ compileResult, pilot, isolation, duration }) {
  return {
    schema: TOLVENAR_OLLAMA_CANDIDATE_REQUEST_SCHEMA,
    tolvenar_result: compileResult,
    reference_pilot_result: pilot,
    isolation_result: isolation,
    consent: { ...CANDIDATE_CONSENT },
    budget: { max_duration_seconds: duration, max_attempts: 1, max_api_cost_eur: 0, max_output_bytes: 524288 },
  };
}

export function candidateConfirmation(model, duration) {
  return (
    `Lancer ${model} comme candidat Tolvenar ?\n\n` +
    `Budget : ${duration} secondes, 1 tentative, coût API maximal 0 €. Le modèle reçoit seulement la tâche publique. ` +
    "Après gel du code, Chromium exécute le contrôle visible puis 5 familles de holdout avec les seeds locales scellées, sans monter le vault ni autoriser le réseau. " +
    "Les familles de checks restent publiques et aucun score scientifique ou vainqueur ne sera déclaré."
  );
}

const hex64 = (value) => typeof value === "string" && HEX64.test(value);
const slug = (value, prefix) => typeof value === "string" && value.startsWith(prefix) && SLUG_TAIL.test(value.slice(prefix.length));
const positive = (value) => typeof value === "number" && value > 0;
const matches = (object, expected) => isObject(object) && Object.entries(expected).every(([key, value]) => object[key] === value);
const containsAll = (list, codes) => Array.isArray(list) && codes.every((code) => list.includes(code));
const derivedEnvironment = (runtime) => (runtime === "native" ? "ollama_native" : runtime === "wsl" ? "ollama_wsl" : "");

function identityHolds(r) {
  return (
    r.schema === TOLVENAR_OLLAMA_CANDIDATE_RESULT_SCHEMA &&
    hex64(r.integrity?.digest) &&
    slug(r.run_id, "tvo-") &&
    r.benchmark?.id === "vodavo-dizu-v1" &&
    r.benchmark?.track === "local_model_hidden_holdout_candidate" &&
    r.batch_ref?.stack_key === "ollama-local" &&
    (r.selected_backend === "linux-bwrap-native" || r.selected_backend === "wsl-bwrap")
  );
}

function candidateHolds(c, worker) {
  const environment = derivedEnvironment(c?.runtime);
  return (
    isObject(c) &&
    c.adapter_kind === "ollama_local_hidden_browser_v3" &&
    isTolvenarOllamaCandidateId(c.candidate_id) &&
    typeof c.model_ref === "string" &&
    MODEL_PART.test(c.model_ref) &&
    (c.runtime === "native" || c.runtime === "wsl") &&
    c.environment === environment &&
    c.candidate_id === `local-model:${environment}:${c.model_ref}` &&
    c.model_invoked === true &&
    c.cli_agent_invoked === false &&
    (!worker || c.candidate_id === worker.candidate_id)
  );
}

function bindingsHold(r, { sandboxReceipt, pilot, isolation }) {
  return (
    isObject(sandboxReceipt) &&
    r.batch_ref.batch_id === sandboxReceipt.batch_id &&
    r.batch_ref.experiment_digest === sandboxReceipt.experiment_digest &&
    r.batch_ref.protocol_digest === sandboxReceipt.protocol_digest &&
    isObject(pilot) &&
    r.reference_pilot_ref?.pilot_id === pilot.pilot_id &&
    r.reference_pilot_ref?.integrity_digest === pilot.integrity?.digest &&
    isObject(isolation) &&
    r.selected_backend === isolation.selected_backend
  );
}

function runHolds(r) {
  const b = r.budget;
  const digest = r.submission?.digest;
  return (
    matches(r.consent, CANDIDATE_CONSENT) &&
    matches(b, { max_attempts: 1, max_api_cost_eur: 0, max_output_bytes: 524288 }) &&
    CANDIDATE_DURATIONS.includes(b.max_duration_seconds) &&
    matches(r.generation, { started: true, succeeded: true, timed_out: false, attempts: 1, raw_response_returned: false, raw_response_persisted: false }) &&
    positive(r.generation.duration_ms) &&
    hex64(r.generation.prompt_sha256) &&
    hex64(r.generation.response_sha256) &&
    matches(r.submission, { materialized: true, exact_topology_verified: true, files_total: 4, generated_code_executed: true }) &&
    hex64(digest) &&
    matches(r.evaluator, {
      kind: "deterministic_visible_static_gate",
      started: true,
      succeeded: true,
      timed_out: false,
      independent_process: true,
      workspace_read_only: true,
      network_namespace_enforced: true,
      hidden_suite_used: false,
      visible_checks_total: 7,
      visible_checks_passed: 7,
      submission_digest: digest,
    })
  );
}

function browserHolds(e, digest) {
  return (
    matches(e, {
      kind: "chromium_visible_gameplay_gate",
      controller_kind: "trusted_public_contract_controller_v1",
      browser_family: "chromium",
      started: true,
      succeeded: true,
      timed_out: false,
      independent_process: true,
      workspace_read_only: true,
      execution_copy_ephemeral: true,
      network_namespace_enforced: true,
      hidden_suite_used: false,
      public_contract_only: true,
      seeds_total: 3,
      viewports_total: 3,
      checks_total: 39,
      checks_passed: 39,
      submission_digest: digest,
    }) &&
    (e.browser_origin === "system" || e.browser_origin === "playwright_cache") &&
    positive(e.duration_ms) &&
    Array.isArray(e.input_modes) &&
    e.input_modes.join("\n") === "keyboard\nmouse\ntouch" &&
    e.input_modes.length === 3 &&
    Array.isArray(e.screenshots) &&
    e.screenshots.length === 3 &&
    e.screenshots.every((shot) => hex64(shot?.sha256))
  );
}

function suiteHolds(ref, compileResult) {
  const suite = compileResult?.experiment?.protocol?.hidden_suite;
  return (
    isObject(ref) &&
    slug(ref.suite_id, "hs-") &&
    hex64(ref.suite_digest) &&
    hex64(ref.receipt_digest) &&
    typeof ref.hidden_seeds_total === "number" &&
    ref.hidden_seeds_total >= 3 &&
    ref.hidden_seeds_total <= 16 &&
    ref.private_checks_total === 5 &&
    ref.contents_returned === false &&
    isObject(suite) &&
    suite.status === "locally_sealed" &&
    suite.suite_id === ref.suite_id &&
    suite.digest === ref.suite_digest &&
    suite.receipt_digest === ref.receipt_digest
  );
}

function holdoutHolds(h, ref, digest) {
  return (
    matches(h, {
      kind: "chromium_hidden_holdout_gate_v1",
      controller_kind: "trusted_local_holdout_controller_v1",
      browser_family: "chromium",
      started: true,
      succeeded: true,
      timed_out: false,
      independent_process: true,
      workspace_read_only: true,
      execution_copy_ephemeral: true,
      network_namespace_enforced: true,
      worker_generation_completed_before_suite_read: true,
      vault_file_mounted: false,
      runtime_seed_inputs_injected: true,
      check_families_public_in_source: true,
      vault_encrypted_at_rest: false,
      same_user_process_isolation_enforced: false,
      suite_id: ref.suite_id,
      suite_digest: ref.suite_digest,
      hidden_seeds_total: ref.hidden_seeds_total,
      private_checks_total: 5,
      private_checks_passed: 5,
      viewports_total: 3,
      observations_returned: false,
      screenshots_returned: false,
      hidden_seeds_returned: false,
      private_check_ids_returned: false,
      paths_returned: false,
      submission_digest: digest,
    }) &&
    (h.browser_origin === "system" || h.browser_origin === "playwright_cache") &&
    positive(h.duration_ms) &&
    hex64(h.attestation_digest)
  );
}

function closingHolds(r) {
  const readiness = r.readiness;
  return (
    matches(r.security, CANDIDATE_SECURITY) &&
    matches(r.cost, { api_cost_eur: 0, api_status: "not_incurred", local_energy_wh: null, energy_status: "not_measured" }) &&
    matches(readiness, {
      candidate_generation_verified: true,
      candidate_submission_structure_verified: true,
      visible_browser_execution_verified: true,
      gameplay_verified: true,
      hidden_evaluator_verified: true,
      scientific_eligible: false,
      winner_declared: false,
    }) &&
    containsAll(readiness.blockers, BLOCKERS)
  );
}

// The candidate acceptance rule. `context` is the page's current preflight
// state: { compileResult, sandboxReceipt, pilot (accepted or null), isolation }.
export function acceptCandidateResult(result, context) {
  if (!isObject(result) || !isObject(result.batch_ref)) return false;
  const digest = result.submission?.digest;
  return (
    identityHolds(result) &&
    candidateHolds(result.candidate, experimentOllamaCandidate(context.compileResult)) &&
    bindingsHold(result, context) &&
    runHolds(result) &&
    browserHolds(result.browser_evaluator, digest) &&
    suiteHolds(result.hidden_suite_ref, context.compileResult) &&
    holdoutHolds(result.hidden_evaluator, result.hidden_suite_ref, digest) &&
    closingHolds(result)
  );
}

const UNMET_TEXTS = [
  ["model", "Aucun modèle Ollama installé n'a été routé. Relance le scan puis Capability Router."],
  ["worker", "Coche Modèle Ollama local, puis prépare à nouveau l'expérience et les workspaces."],
  ["sameWorker", "Le modèle choisi a changé. Recompile l'expérience pour signer cette identité exacte."],
  ["pilot", "Exécute d'abord le pilote technique de référence sur ce batch."],
  ["suite", "Scelle la suite cachée puis recompile l'expérience : le reçu local doit correspondre avant tout holdout."],
  ["runtime", "Vérifie Chromium dans le runtime isolé avant d'exécuter le code candidat."],
  ["isolation", "Prépare les workspaces et vérifie l'isolation avant le candidat local."],
];
const ALL_MET_TEXT =
  "Le modèle recevra uniquement le contrat public. Après gel du code, Chromium utilisera les seeds holdout sans monter le vault ni autoriser le réseau.";

// The worker is missing although its box is ticked: the experiment was
// prepared before it was.
const WORKER_TICKED_TEXT = "Modèle Ollama local est coché : prépare à nouveau l'expérience et les workspaces pour l'y inclure.";

// `facts`: { model, worker, sameWorker, pilot, suite, runtime, isolation }
// as booleans, the conditions of a run in the order the panel names them,
// and `workerTicked`, whether the experiment's Ollama box is ticked now.
// `droppedCause` says what took a prepared experiment away, said before
// what to do about the missing worker.
export function candidateReadiness(facts) {
  const unmet = UNMET_TEXTS.find(([key]) => !facts[key]);
  if (unmet?.[0] === "worker") {
    const hint = facts.workerTicked ? WORKER_TICKED_TEXT : unmet[1];
    return { ready: false, text: facts.droppedCause ? `${facts.droppedCause} ${hint}` : hint };
  }
  return { ready: !unmet, text: unmet ? unmet[1] : ALL_MET_TEXT };
}

const seconds = (ms) => frenchNumber((typeof ms === "number" ? ms : 0) / 1000, 1);

function resultLines(r) {
  const e = r.browser_evaluator;
  return {
    title: `${r.candidate.model_ref} · visible 39/39 · holdout 5/5`,
    timing:
      `${r.candidate.runtime === "wsl" ? "Ollama WSL" : "Ollama natif"} · génération ${seconds(r.generation.duration_ms)} s · ` +
      `statique ${frenchNumber(r.evaluator.duration_ms)} ms · visible ${seconds(e.duration_ms)} s · holdout ${seconds(r.hidden_evaluator.duration_ms)} s`,
    visible: `${e.screenshots.length} captures vérifiées (recette visible) · ${e.seeds_total} seeds · desktop + Android portrait/paysage · clavier, souris, tactile`,
    hidden: `${r.hidden_suite_ref.hidden_seeds_total} seeds absents du prompt · code gelé avant lecture du vault · aucune observation privée renvoyée · pas encore de score scientifique ni de vainqueur`,
  };
}

// The badge and the box: { word, text } or { word, error } or { word, lines }.
// `accepted` is the stored result when it meets the rule now, else null.
// Shown beside the readiness text once a kept or running result was dropped
// because a step it rests on was redone or cleared: the candidate did not fail.
export const CANDIDATE_DROPPED_TEXT =
  "Une étape dont il dépend (expérience, suite cachée, workspaces, isolation, runtime, pilote de référence ou budget) a été refaite, effacée ou changée. Le candidat n'a pas échoué : relance-le quand ces étapes sont prêtes.";

// The evaluators' refusal ends with the failed check's code, "(code x)",
// after the sentence the user acts on; the code is shown apart, small, for a
// bug report. A text still carrying an evaluator's raw line
// ("browser_error=...", "hidden_error=...") is never shown as it is: its
// last code is kept and the sentence says only that the game was refused.
const TOLD_CODE = /^([\s\S]*\S) \(code ([a-z][a-z0-9_]{0,63})\)$/;
const RAW_LINE = /\b[a-z]+_error=([^\s]*)/g;

export function candidateRefusal(text) {
  const said = String(text ?? "");
  const raw = [...said.matchAll(RAW_LINE)];
  if (raw.length > 0) {
    const code = raw.map((m) => m[1]).filter(Boolean).pop() ?? "";
    return { sentence: "L'évaluateur a refusé le jeu sans nommer son contrôle en clair.", code: /^[\w-]{1,64}$/.test(code) ? code : "" };
  }
  const told = TOLD_CODE.exec(said);
  return told ? { sentence: told[1], code: told[2] } : { sentence: said, code: "" };
}

export function candidatePanelCase({ native, testMode, busy, error, accepted, readiness, dropped = false }) {
  if (!native && !testMode) return { word: "app native requise", text: "Le candidat Ollama est disponible uniquement dans l'application Windows/Linux." };
  if (busy)
    return {
      word: "génération puis holdout",
      text: "Le modèle reçoit la tâche publique. Une fois son code gelé, deux évaluateurs Chromium séparés contrôlent le gameplay visible puis cinq familles de holdout sans réseau.",
    };
  if (error) {
    const { sentence, code } = candidateRefusal(error);
    return { word: "candidat refusé", error: sentence, code };
  }
  if (accepted) return { word: "holdout vérifié", lines: resultLines(accepted) };
  const view = { word: readiness.ready ? "prêt sur consentement" : "préflight requis", text: readiness.text };
  return dropped ? { ...view, dropped: CANDIDATE_DROPPED_TEXT } : view;
}
