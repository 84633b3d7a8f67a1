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
import { isObject, list, record } from "../shell/values.js";
import { parseOptionalValue, stackTaskResult } from "./stack-arena-text.js";

export const LEGACY_STACK_TASK_ID = "legacy-greenfield-receipt";

export const STACK_QUOTA_UNITS = Object.freeze(["unknown", "percent", "credits", "messages", "minutes", "requests"]);

const FAILURE_TRIPLES = new Set(
  [
    ["conclusive_artifact_failure", "artifact_import", "artifact_folder_contract_invalid"],
    ["conclusive_artifact_failure", "artifact_contract", "artifact_submission_contract_invalid"],
    ["conclusive_artifact_failure", "static_checks", "static_checks_failed"],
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

// A count field: empty is 0; otherwise a whole number within 0..max.
export function boundedCount(text, max) {
  const trimmed = String(text ?? "").trim();
  if (trimmed === "") return { valid: true, value: 0 };
  const value = Number(trimmed);
  return Number.isInteger(value) && value >= 0 && value <= max ? { valid: true, value } : { valid: false, value: 0 };
}

// Fields as the inputs hold them: { interventions, manualEdits,
// permissionClicks, quotaUnit, quotaBefore, quotaAfter, apiCost, energyWh,
// energyRate }. The two blocks of the request, or null.
export function stackObservation(fields) {
  const counts = [
    boundedCount(fields.interventions, 100),
    boundedCount(fields.manualEdits, 100),
    boundedCount(fields.permissionClicks, 1000),
  ];
  const unit = String(fields.quotaUnit ?? "") || "unknown";
  const before = parseOptionalValue(fields.quotaBefore, 1000000000);
  const after = parseOptionalValue(fields.quotaAfter, 1000000000);
  const api = parseOptionalValue(fields.apiCost, 10000);
  const energy = parseOptionalValue(fields.energyWh, 1000000);
  const rate = parseOptionalValue(fields.energyRate, 10);
  if (!counts.every((c) => c.valid) || ![before, after, api, energy, rate].every((v) => v.valid)) return null;
  if (!STACK_QUOTA_UNITS.includes(unit)) return null;
  if ((before.value === null) !== (after.value === null)) return null;
  if (before.value !== null && after.value > before.value) return null;
  if (unit === "unknown" && before.value !== null) return null;
  if ((energy.value === null) !== (rate.value === null)) return null;
  return {
    autonomy: { semantic_interventions: counts[0].value, manual_edits: counts[1].value, permission_clicks: counts[2].value },
    cost_observation: {
      quota_unit: unit,
      quota_before: before.value,
      quota_after: after.value,
      api_overage_eur: api.value,
      local_energy_wh: energy.value,
      electricity_eur_per_kwh: rate.value,
    },
  };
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

// What enables "Évaluer le dossier final".
export function stackEvaluationReady({ busy, native, plan, exported, timing, observation, consented }) {
  const t = record(timing);
  return (
    !busy &&
    native &&
    record(record(plan).readiness).artifact_evaluation_ready === true &&
    exported &&
    Boolean(t.startedAtMs) &&
    Boolean(t.endedAtMs) &&
    t.endedAtMs > t.startedAtMs &&
    observation !== null &&
    consented
  );
}

const FAILURE_LABELS = Object.freeze({
  artifact_folder_contract_invalid: "dossier final non conforme",
  artifact_submission_contract_invalid: "contrat de l'artefact invalide",
  static_checks_failed: "contrôles statiques refusés",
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

// The status line after a kept attempt; `failureLabel` names the reason.
export function stackAttemptStatus(doc, failureLabel) {
  if (stackRunResult(doc)) {
    const quality = record(doc.quality);
    return { text: `Run validé : ${quality.objective_checks_passed}/${quality.objective_checks_total} checks`, tone: "ok" };
  }
  const conclusive = record(doc.outcome).status === "conclusive_artifact_failure";
  return {
    text: `${conclusive ? "Échec attribuable enregistré" : "Évaluation inconclusive enregistrée"} : ${failureLabel}`,
    tone: conclusive ? "error" : "ok",
  };
}
