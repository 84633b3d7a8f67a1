// @ts-check
// The "Espaces worker frais" panel's rules: its requests, the page's own
// check of a sandbox receipt, the match with the compiled experiment and
// what the panel shows in each state. No DOM here.
import { record } from "../shell/values.js";

export const TOLVENAR_WORKER_SANDBOX_PREPARE_REQUEST_SCHEMA = "kelvanor.tolvenar_worker_sandbox_prepare_request.v1";
export const TOLVENAR_WORKER_SANDBOX_PREPARE_RESULT_SCHEMA = "kelvanor.tolvenar_worker_sandbox_prepare_result.v1";
export const TOLVENAR_WORKER_SANDBOX_STATUS_SCHEMA = "kelvanor.tolvenar_worker_sandbox_status.v1";
export const TOLVENAR_WORKER_SANDBOX_RECEIPT_SCHEMA = "kelvanor.tolvenar_worker_sandbox_receipt.v1";

const HEX64 = /^[0-9a-fA-F]{64}$/;
const BATCH_ID = /^tvsb-[a-z0-9_-]{8,64}$/;
const BLOCKERS = ["worker_process_not_started", "process_isolation_not_enforced", "network_isolation_not_enforced", "hidden_suite_not_worker_inaccessible", "isolated_evaluator_not_implemented"];
const SECURITY_TRUE = ["fresh_workspace_per_run", "workspace_outside_source_repository", "starter_digest_verified"];
const SECURITY_FALSE = ["hidden_suite_material_copied", "credentials_copied", "source_repository_mounted", "process_isolation_enforced", "network_isolation_enforced", "hidden_suite_access_blocked"];
const ANSWER_FLAGS = ["paths_returned", "hidden_suite_contents_returned", "worker_started", "command_executed"];

function count(value) {
  return Number.isInteger(value) ? value : 0;
}

export function sandboxReceiptPasses(receipt) {
  const r = record(receipt);
  if (r.schema !== TOLVENAR_WORKER_SANDBOX_RECEIPT_SCHEMA || !BATCH_ID.test(String(r.batch_id ?? ""))) return false;
  const digests = [r.experiment_digest, r.protocol_digest, r.starter_bundle_sha256, r.batch_digest, record(r.integrity).digest];
  if (digests.some((digest) => !HEX64.test(String(digest ?? "")))) return false;
  const stacks = count(r.candidate_stacks_total);
  const seeds = count(r.public_seeds_total);
  if (stacks < 2 || stacks > 4 || seeds < 1 || seeds > 3 || count(r.workspaces_total) !== stacks * seeds) return false;
  if (r.paths_returned !== false) return false;
  const security = record(r.security);
  if (SECURITY_TRUE.some((key) => security[key] !== true) || SECURITY_FALSE.some((key) => security[key] !== false)) return false;
  const execution = record(r.execution);
  if (execution.worker_started !== false || execution.command_executed !== false) return false;
  const readiness = record(r.readiness);
  if (readiness.workspace_batch_prepared !== true || readiness.worker_execution_ready !== false || readiness.scientific_eligible !== false) return false;
  const blockers = Array.isArray(readiness.blockers) ? readiness.blockers : [];
  return BLOCKERS.every((code) => blockers.includes(code));
}

export function sandboxReceipt(status) {
  const receipt = record(status).receipt;
  return sandboxReceiptPasses(receipt) ? receipt : null;
}

export function sandboxMatchesExperiment(receipt, compileResult) {
  const experiment = record(compileResult).experiment;
  if (!sandboxReceiptPasses(receipt) || !experiment || typeof experiment !== "object") return false;
  const e = record(experiment);
  return receipt.experiment_id === e.experiment_id && receipt.experiment_digest === record(e.integrity).digest && receipt.protocol_digest === e.protocol_digest;
}

export function protocolReady(compileResult) {
  return record(record(record(compileResult).experiment).readiness).protocol_ready === true;
}

export function prepareRequest(compileResult, replace) {
  return { schema: TOLVENAR_WORKER_SANDBOX_PREPARE_REQUEST_SCHEMA, tolvenar_result: compileResult, replace_existing: replace };
}

// A status answer whose safety flags are all false; null otherwise.
export function statusAnswerAccepted(answer) {
  const a = record(answer);
  if (a.schema !== TOLVENAR_WORKER_SANDBOX_STATUS_SCHEMA || ANSWER_FLAGS.some((key) => a[key] !== false)) return null;
  return answer;
}

// The status the page keeps after an accepted prepare answer; null otherwise.
export function statusFromPrepare(answer) {
  const a = record(answer);
  if (a.schema !== TOLVENAR_WORKER_SANDBOX_PREPARE_RESULT_SCHEMA || a.prepared !== true) return null;
  if (a.worker_started !== false || a.command_executed !== false || a.paths_returned !== false) return null;
  return { schema: TOLVENAR_WORKER_SANDBOX_STATUS_SCHEMA, exists: true, receipt: a.receipt, paths_returned: false, hidden_suite_contents_returned: false, worker_started: false, command_executed: false };
}

function receiptLines(receipt, matches) {
  const digest = String(record(receipt.integrity).digest ?? "");
  return {
    heading: `${receipt.workspaces_total} espaces frais ${matches ? "liés au préflight" : "à remplacer"}`,
    lines: [`${receipt.candidate_stacks_total} stacks × ${receipt.public_seeds_total} seeds publics · starter SHA-256 vérifié`],
    small: `Aucun chemin exposé · aucun worker lancé · processus, réseau et accès au vault non isolés · SHA-256 ${digest ? `${digest.slice(0, 12)}…${digest.slice(-8)}` : "absente"}`,
  };
}

// `droppedBecause`: why a prepared experiment was last taken away ("" when it was not).
export function sandboxPanelView({ native, busy, error, status, compileResult, droppedBecause = "" }) {
  const receipt = sandboxReceipt(status);
  const ready = protocolReady(compileResult);
  const clearable = Boolean(receipt) || Boolean(error) || record(status).exists === true;
  const buttons = {
    prepareDisabled: !native || busy || !ready,
    refreshDisabled: !native || busy,
    clearDisabled: !native || busy || !clearable,
  };
  const view = (badge, empty, heading, lines, small) => ({ badge, empty, heading, lines, small, ...buttons });
  if (!native && record(status).test_mode !== true) return view("app native requise", true, "", ["La matérialisation des workspaces est disponible uniquement dans l'application Windows/Linux."], "");
  if (busy) return view("préparation locale", true, "", ["Copie et vérification du starter public. Aucun worker, shell, réseau ou test caché n'est lancé."], "");
  if (error) return view("sandbox refusé", true, "Espaces non fiables", [error], "");
  if (!receipt) {
    if (ready) return view("prêts à matérialiser", true, "", ["Crée un espace neuf par stack et seed public, hors du dépôt source, avec le starter embarqué vérifié."], "");
    if (droppedBecause && !compileResult) return view("expérience retirée", true, "", [droppedBecause], "");
    return view("préflight requis", true, "", ["Prépare d'abord une expérience Tolvenar dont le protocole est prêt."], "");
  }
  const matches = sandboxMatchesExperiment(receipt, compileResult);
  const text = receiptLines(receipt, matches);
  return view(matches ? "workspaces vérifiés" : "batch ancien", !matches, text.heading, text.lines, text.small);
}
