// @ts-check
// The stack arena's run capture, as pure rules: the stopwatch's time and
// text, the user's observations of autonomy and cost, the import request,
// and the checks a returned attempt passes before the page keeps it. The
// backend decides; these rules only keep the button honest and refuse a
// reply that claims more than an attempt may.
import {
  MAX_TOLVENAR_STACK_RUNS,
  TOLVENAR_STACK_CONSENT_SCOPE,
  TOLVENAR_STACK_FAILURE_RECEIPT_SCHEMA,
  TOLVENAR_STACK_RUN_REQUEST_SCHEMA,
  TOLVENAR_STACK_RUN_RESULT_SCHEMA,
} from "../constants.js";
import { isObject, list, record, typedNumber } from "../shell/values.js";
import { parseOptionalValue, stackTaskResult } from "./stack-arena-text.js";

export const LEGACY_STACK_TASK_ID = "legacy-greenfield-receipt";

export const STACK_QUOTA_UNITS = Object.freeze(["unknown", "percent", "credits", "messages", "minutes", "requests"]);

// The classifications the backend gives a receipt: a failed game at its
// stage (conclusive), or an evaluation that could not be made.
const FAILURE_TRIPLES = new Set(
  [
    ["conclusive_artifact_failure", "artifact_import", "artifact_folder_contract_invalid"],
    ["conclusive_artifact_failure", "artifact_contract", "artifact_submission_contract_invalid"],
    ["conclusive_artifact_failure", "static_checks", "static_checks_failed"],
    ["conclusive_artifact_failure", "visible_gameplay", "visible_gameplay_checks_failed"],
    ["conclusive_artifact_failure", "hidden_holdout", "hidden_holdout_checks_failed"],
    ["inconclusive_evaluation_failure", "artifact_import", "artifact_folder_unreadable"],
    ["inconclusive_evaluation_failure", "temporary_workspace", "temporary_workspace_unavailable"],
    ["inconclusive_evaluation_failure", "browser_preflight", "browser_preflight_unavailable"],
    ["inconclusive_evaluation_failure", "static_checks", "static_evaluator_unavailable"],
    ["inconclusive_evaluation_failure", "visible_gameplay", "visible_evaluator_inconclusive"],
    ["inconclusive_evaluation_failure", "hidden_holdout", "hidden_evaluator_inconclusive"],
  ].map((triple) => triple.join("\u0000")),
);

// Raw data a receipt's JSON text must never show: member names of process
// output, user and mount paths (the Windows one as JSON escapes it), a token.
const RAW_MARKERS = Object.freeze(['"error":', '"stdout":', '"stderr":', "C:\\\\Users\\\\", "/home/", "/mnt/", "Bearer "]);

const isHex64 = (value) => typeof value === "string" && /^[0-9a-fA-F]{64}$/.test(value);

// The check a receipt names as failed, { code, sentence }, the sentence from
// the backend's table; null for a receipt sealed before receipts named it.
// A sentence that shows an evaluator's raw line is not a sentence.
const CHECK_CODE = /^[a-z][a-z0-9_]{0,63}$/;
function failedCheckHolds(check) {
  const c = record(check);
  return (
    isObject(check) &&
    Object.keys(check).length === 2 &&
    typeof c.code === "string" &&
    CHECK_CODE.test(c.code) &&
    typeof c.sentence === "string" &&
    c.sentence.trim() !== "" &&
    c.sentence.length <= 400 &&
    !/[a-z]+_error=/.test(c.sentence)
  );
}

export function stackFailedCheck(doc) {
  const check = record(record(doc).outcome).failed_check;
  return failedCheckHolds(check) ? { code: check.code, sentence: check.sentence } : null;
}

// A count field: empty is 0; otherwise a whole number within 0..max.
export function boundedCount(text, max) {
  const { valid, value } = typedNumber(text);
  if (valid && value === null) return { valid: true, value: 0 };
  return valid && Number.isInteger(value) && value >= 0 && value <= max ? { valid: true, value } : { valid: false, value: 0 };
}

// The observation's number fields in the order the capture shows them: the
// member of the fields object, how it is read, and what it takes.
const OBSERVATION_NUMBERS = Object.freeze([
  { key: "interventions", read: (text) => boundedCount(text, 100), word: "Corrections demandées : un nombre entier de 0 à 100." },
  { key: "manualEdits", read: (text) => boundedCount(text, 100), word: "Éditions humaines : un nombre entier de 0 à 100." },
  { key: "permissionClicks", read: (text) => boundedCount(text, 1000), word: "Clics de permission : un nombre entier de 0 à 1 000." },
  { key: "quotaBefore", read: (text) => parseOptionalValue(text, 1000000000), word: "Quota avant : un nombre de 0 à 1 000 000 000, ou vide." },
  { key: "quotaAfter", read: (text) => parseOptionalValue(text, 1000000000), word: "Quota après : un nombre de 0 à 1 000 000 000, ou vide." },
  { key: "apiCost", read: (text) => parseOptionalValue(text, 10000), word: "Dépassement API (€) : un nombre de 0 à 10 000, ou vide." },
  { key: "energyWh", read: (text) => parseOptionalValue(text, 1000000), word: "Énergie locale (Wh) : un nombre de 0 à 1 000 000, ou vide." },
  { key: "energyRate", read: (text) => parseOptionalValue(text, 10), word: "Électricité (€/kWh) : un nombre de 0 à 10, ou vide." },
]);

// Each number field read: { key, parsed, problem }, the problem "" when the
// field holds a value it takes (an empty one included).
export function stackObservationFields(fields) {
  return OBSERVATION_NUMBERS.map(({ key, read, word }) => {
    const parsed = read(fields[key]);
    return { key, parsed, problem: parsed.valid ? "" : word };
  });
}

// Fields as the inputs hold them: { interventions, manualEdits,
// permissionClicks, quotaUnit, quotaBefore, quotaAfter, apiCost, energyWh,
// energyRate }. The two blocks of the request, or null with the first field
// that keeps them from being made, in the words the run capture shows.
export function stackObservationCheck(fields) {
  const read = stackObservationFields(fields);
  const counts = read.slice(0, 3);
  const unit = String(fields.quotaUnit ?? "") || "unknown";
  const [before, after, api, energy, rate] = read.slice(3).map((v) => v.parsed.value);
  const refused = (problem) => ({ observation: null, problem });
  const invalid = read.find((v) => v.problem);
  if (invalid) return refused(invalid.problem);
  if (!STACK_QUOTA_UNITS.includes(unit)) return refused("Unité du quota : choisis une unité de la liste.");
  if ((before === null) !== (after === null)) return refused("Quota avant et Quota après : renseigne les deux, ou aucun.");
  if (before !== null && after > before) return refused("Quota après : il ne peut pas dépasser le Quota avant.");
  if (unit === "unknown" && before !== null) return refused("Unité du quota : « Inconnue » ne va pas avec des quotas chiffrés ; choisis leur unité.");
  if ((energy === null) !== (rate === null)) return refused("Énergie locale et Électricité (€/kWh) : renseigne les deux, ou aucun.");
  const [interventions, edits, clicks] = counts.map((v) => v.parsed.value);
  return {
    observation: {
      autonomy: { semantic_interventions: interventions, manual_edits: edits, permission_clicks: clicks },
      cost_observation: {
        quota_unit: unit,
        quota_before: before,
        quota_after: after,
        api_overage_eur: api,
        local_energy_wh: energy,
        electricity_eur_per_kwh: rate,
      },
    },
    problem: "",
  };
}

export function stackObservation(fields) {
  return stackObservationCheck(fields).observation;
}

// 0 before a start; the end (or now while running) minus the start, never below 0.
export function stackElapsedMs(timing, nowMs) {
  const t = record(timing);
  if (!t.startedAtMs) return 0;
  return Math.max(0, (t.endedAtMs || nowMs) - t.startedAtMs);
}

// "HH:MM:SS", whole seconds rounded down, hours not capped.
export function formatStackDuration(ms) {
  const value = Number(ms);
  const seconds = Number.isFinite(value) && value > 0 ? Math.floor(value / 1000) : 0;
  const two = (n) => String(n).padStart(2, "0");
  return `${two(Math.floor(seconds / 3600))}:${two(Math.floor(seconds / 60) % 60)}:${two(seconds % 60)}`;
}

// The status line while the final folder is evaluated: the evaluation's own
// time, from the click, replaces the stopwatch's last word until it ends.
export function stackEvaluationProgress(startedAtMs, nowMs) {
  return `Évaluation du dossier final en cours (choix, confirmation, contrôles) · ${formatStackDuration(nowMs - startedAtMs)}`;
}

export function stackRunConsent() {
  return {
    scope: TOLVENAR_STACK_CONSENT_SCOPE,
    confirmed: true,
    folder_selected_by_user: true,
    artifact_copy_allowed: true,
    generated_code_execution_allowed: true,
    hidden_holdout_allowed_after_artifact_freeze: true,
    subscription_automation_allowed: false,
    network_access_allowed: false,
    publish_allowed: false,
  };
}

export function stackRunRequest(plan, timing, observation) {
  return {
    schema: TOLVENAR_STACK_RUN_REQUEST_SCHEMA,
    stack_plan: plan,
    timing: { started_at_ms: timing.startedAtMs, ended_at_ms: timing.endedAtMs },
    autonomy: observation.autonomy,
    cost_observation: observation.cost_observation,
    consent: stackRunConsent(),
  };
}

const taskAcceptable = (task) => task === undefined || task === null || stackTaskResult(task) !== null;

export function stackRunResult(doc) {
  if (!isObject(doc)) return null;
  const security = record(doc.security);
  const provenance = record(doc.provenance);
  const readiness = record(doc.readiness);
  const ok =
    doc.schema === TOLVENAR_STACK_RUN_RESULT_SCHEMA &&
    record(doc.benchmark).id === "vodavo-dizu-v1" &&
    taskAcceptable(doc.task) &&
    typeof doc.run_id === "string" &&
    doc.run_id.startsWith("tvsr-") &&
    isHex64(record(doc.integrity).digest) &&
    security.subscription_automation === false &&
    provenance.arrangement_attribution === "user_declared" &&
    provenance.artifact_authorship_verified === false &&
    security.temporary_workspace_removed === true &&
    readiness.winner_declared === false &&
    readiness.scientific_eligible === false;
  return ok ? doc : null;
}

export function stackFailureReceipt(doc) {
  if (!isObject(doc)) return null;
  const integrity = record(doc.integrity);
  const outcome = record(doc.outcome);
  const security = record(doc.security);
  const provenance = record(doc.provenance);
  const readiness = record(doc.readiness);
  const conclusive = outcome.status === "conclusive_artifact_failure";
  let text = "";
  try {
    text = JSON.stringify(doc);
  } catch {
    return null;
  }
  const ok =
    doc.schema === TOLVENAR_STACK_FAILURE_RECEIPT_SCHEMA &&
    record(doc.benchmark).id === "vodavo-dizu-v1" &&
    taskAcceptable(doc.task) &&
    typeof doc.attempt_id === "string" &&
    doc.attempt_id.startsWith("tvsf-") &&
    isHex64(integrity.digest) &&
    integrity.kind === "integrity_digest_not_signature" &&
    integrity.provenance_authenticated === false &&
    FAILURE_TRIPLES.has([outcome.status, outcome.stage, outcome.reason_code].join("\u0000")) &&
    outcome.conclusive === conclusive &&
    outcome.raw_error_stored === false &&
    (outcome.failed_check === undefined || failedCheckHolds(outcome.failed_check)) &&
    security.native_execution_confirmed === true &&
    security.subscription_automation === false &&
    security.external_network_during_evaluation === false &&
    security.temporary_workspace_removed === true &&
    provenance.arrangement_attribution === "user_declared" &&
    provenance.artifact_authorship_verified === false &&
    readiness.comparison_eligible === false &&
    readiness.reliability_denominator_eligible === conclusive &&
    readiness.scientific_eligible === false &&
    readiness.winner_declared === false &&
    !RAW_MARKERS.some((marker) => text.includes(marker));
  return ok ? doc : null;
}

export function stackAttemptResult(doc) {
  return stackRunResult(doc) ?? stackFailureReceipt(doc);
}

export function stackAttemptTaskId(doc) {
  const task = stackTaskResult(record(doc).task);
  return task ? task.id : LEGACY_STACK_TASK_ID;
}

export function stackAttemptsForTask(attempts, taskId) {
  return list(attempts).filter((doc) => stackAttemptResult(doc) && stackAttemptTaskId(doc) === taskId);
}

export function lastStackAttempts(attempts) {
  return list(attempts).slice(-MAX_TOLVENAR_STACK_RUNS);
}

// Stored entries that still pass a check, the last hundred.
export function restoredStackAttempts(stored) {
  return lastStackAttempts(list(stored).filter((doc) => stackAttemptResult(doc)));
}

const BUSY = "Une opération Stack Arena est en cours.";
const NO_PLAN = "Scelle d'abord l'arrangement.";
const NO_KIT = "Exporte d'abord le kit de ce plan ; si le dossier parent choisi contient déjà ce kit, choisis-en un autre.";

// Why "Démarrer" is disabled, "" when it is not.
export function stackStartBlocker({ busy, plan, exported, running }) {
  if (busy) return BUSY;
  if (!plan) return NO_PLAN;
  if (!exported) return NO_KIT;
  if (running) return "Le chronomètre tourne déjà.";
  return "";
}

// Why "Terminer" and "Réinitialiser" are disabled, "" when they are not.
export function stackStopBlocker({ busy, running }) {
  if (busy) return BUSY;
  return running ? "" : "Le chronomètre ne tourne pas.";
}

export function stackResetBlocker({ busy, started }) {
  if (busy) return BUSY;
  return started ? "" : "Le chronomètre n'a pas été démarré.";
}

// Why "Évaluer le dossier final" is disabled: the first unmet condition,
// "" when every one holds. `observationProblem` is the observation check's.
export function stackEvaluationBlocker({ busy, native, plan, exported, timing, observationProblem, consented }) {
  const t = record(timing);
  if (busy) return BUSY;
  if (!native) return "L'évaluation du dossier final est disponible uniquement dans l'application Windows/Linux.";
  if (!plan) return NO_PLAN;
  if (record(record(plan).readiness).artifact_evaluation_ready !== true) {
    return "Le holdout n'est pas scellé dans ce plan : scelle la suite cachée, puis scelle à nouveau l'arrangement.";
  }
  if (!exported) return NO_KIT;
  if (!t.startedAtMs) return "Démarre le chronomètre au début du travail.";
  if (!t.endedAtMs) return "Termine le chronomètre à la fin du travail.";
  if (!(t.endedAtMs > t.startedAtMs)) return "Le chronomètre doit finir après son départ : réinitialise-le et recommence.";
  if (observationProblem) return observationProblem;
  if (!consented) return "Coche l'autorisation de copie et d'exécution du dossier final.";
  return "";
}

const FAILURE_LABELS = Object.freeze({
  artifact_folder_contract_invalid: "dossier final non conforme",
  artifact_submission_contract_invalid: "contrat de l'artefact invalide",
  static_checks_failed: "contrôles statiques refusés",
  visible_gameplay_checks_failed: "contrôles de jeu visibles échoués",
  hidden_holdout_checks_failed: "contrôles du holdout échoués",
  artifact_folder_unreadable: "dossier final illisible",
  temporary_workspace_unavailable: "workspace temporaire indisponible",
  browser_preflight_unavailable: "préflight navigateur indisponible",
  static_evaluator_unavailable: "évaluateur statique indisponible",
  visible_evaluator_inconclusive: "évaluation visible inconclusive",
  hidden_evaluator_inconclusive: "holdout inconclusif",
});

export function stackFailureLabel(reasonCode) {
  return Object.prototype.hasOwnProperty.call(FAILURE_LABELS, reasonCode) ? FAILURE_LABELS[reasonCode] : "tentative non conclue";
}

// The status line after a kept attempt: the failed check's sentence, or for
// an older receipt `failureLabel`, which names the reason.
export function stackAttemptStatus(doc, failureLabel) {
  if (stackRunResult(doc)) {
    const quality = record(doc.quality);
    return { text: `Run validé : ${quality.objective_checks_passed}/${quality.objective_checks_total} checks`, tone: "ok" };
  }
  const conclusive = record(doc.outcome).status === "conclusive_artifact_failure";
  const check = stackFailedCheck(doc);
  return {
    text: `${conclusive ? "Échec attribuable enregistré" : "Évaluation inconclusive enregistrée"} : ${check ? `${check.sentence} (code ${check.code})` : failureLabel}`,
    tone: conclusive ? "error" : "ok",
  };
}
