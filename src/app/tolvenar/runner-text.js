// @ts-check
// The "Pilote d'exécution" panel's rules: the request it sends, the page's
// acceptance rule for the backend's reference pilot result (re-run at every
// drawing), and what the panel shows in each state. No DOM here.
import { record } from "../shell/values.js";

export const TOLVENAR_REFERENCE_PILOT_REQUEST_SCHEMA = "kelvanor.tolvenar_reference_pilot_request.v1";
export const TOLVENAR_REFERENCE_PILOT_RESULT_SCHEMA = "kelvanor.tolvenar_reference_pilot_result.v1";

const HEX64 = /^[0-9a-fA-F]{64}$/;
const BLOCKERS = ["candidate_cli_not_executed", "hidden_suite_not_evaluated", "multi_stack_runs_not_completed", "cost_measurement_not_implemented"];

export const PILOT_CONFIRMATION =
  "Lancer le pilote technique Tolvenar ?\n\nIl exécute un worker déterministe sans IA, sans réseau et sans API payante, puis un évaluateur séparé. Il ne teste pas encore Codex, Claude ou Hermes.";

export function referencePilotConsent() {
  return { confirmed: true, scope: "reference_worker_pilot_v1", network_access: false, paid_api_allowed: false, candidate_cli_allowed: false };
}

export function referencePilotRequest(isolation) {
  return { schema: TOLVENAR_REFERENCE_PILOT_REQUEST_SCHEMA, isolation_result: isolation, consent: referencePilotConsent() };
}

// Every listed member must hold exactly the JSON value given (true is not "true").
function holds(object, expected) {
  const o = record(object);
  return Object.entries(expected).every(([key, value]) => o[key] === value);
}

// The result when it meets the pilot acceptance rule, else null.
export function referencePilotAccepted(result) {
  const r = record(result);
  if (r.schema !== TOLVENAR_REFERENCE_PILOT_RESULT_SCHEMA || !HEX64.test(String(record(r.integrity).digest ?? ""))) return null;
  if (r.selected_backend !== "linux-bwrap-native" && r.selected_backend !== "wsl-bwrap") return null;
  if (!holds(r.consent, referencePilotConsent())) return null;
  const workerOk = holds(r.worker, { kind: "deterministic_reference_fixture", started: true, command_executed: true, succeeded: true, timed_out: false, candidate_stack_executed: false });
  const evaluator = record(r.evaluator);
  const evaluatorOk =
    holds(evaluator, {
      kind: "deterministic_visible_gate",
      started: true,
      command_executed: true,
      succeeded: true,
      timed_out: false,
      independent_process: true,
      workspace_read_only: true,
      hidden_suite_used: false,
      visible_checks_total: 6,
      visible_checks_passed: 6,
    }) && HEX64.test(String(evaluator.submission_digest ?? ""));
  const securityOk = holds(r.security, {
    process_isolation_enforced: true,
    network_namespace_enforced: true,
    source_repository_mounted: false,
    hidden_suite_mounted: false,
    credentials_read: false,
    paths_returned: false,
    raw_worker_output_returned: false,
    temporary_workspace_removed: true,
  });
  const readiness = record(r.readiness);
  const readinessOk =
    holds(readiness, { reference_runner_verified: true, independent_visible_evaluator_verified: true, candidate_worker_execution_ready: false, scientific_eligible: false }) &&
    Array.isArray(readiness.blockers) &&
    BLOCKERS.every((code) => readiness.blockers.includes(code));
  return workerOk && evaluatorOk && securityOk && readinessOk ? result : null;
}

// What the panel shows: the first matching case decides badge and box.
// `result` is the stored result already accepted (or null); `stored` the
// stored value itself, whose `test_mode` lets demo fixtures show.
export function runnerPanelView({ native, busy, error, stored, result, isolationIsReady, workspacesReady }) {
  const runDisabled = !native || busy || !isolationIsReady || !workspacesReady;
  const view = { runDisabled, empty: true, heading: "", lines: [], small: "" };
  if (!native && record(stored).test_mode !== true) {
    return { ...view, badge: "app native requise", lines: ["Le runner isolé est disponible uniquement dans l'application Windows/Linux."] };
  }
  if (busy) {
    return { ...view, badge: "pilote en cours", lines: ["Worker de référence isolé, puis évaluateur séparé en lecture seule. Aucun CLI IA, réseau ou test caché."] };
  }
  if (error) return { ...view, badge: "pilote refusé", heading: "Exécution non prouvée", lines: [error] };
  if (!result) {
    if (isolationIsReady && workspacesReady) {
      return {
        ...view,
        badge: "prêt sur consentement",
        lines: ["Lance un pilote technique sans IA pour vérifier réellement le runner et l'évaluateur avant de brancher un CLI candidat."],
      };
    }
    return { ...view, badge: "préflight requis", lines: ["Prépare les workspaces et vérifie le backend d'isolation avant le pilote."] };
  }
  const ms = (value) => (typeof value === "number" ? value : 0);
  return {
    ...view,
    badge: "transport isolé vérifié",
    empty: false,
    heading: "Worker de référence réussi · évaluateur indépendant 6/6",
    lines: [`${result.selected_backend} · worker ${ms(record(result.worker).duration_ms)} ms · vérification ${ms(record(result.evaluator).duration_ms)} ms · soumission montée en lecture seule`],
    small: "Aucun Codex, Claude, Hermes ou modèle local exécuté · aucun test caché · coût API 0 € · aucune conclusion scientifique",
  };
}
