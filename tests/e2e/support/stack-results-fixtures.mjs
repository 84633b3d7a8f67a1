// Stack arena documents for the results view's page tests, from the
// ledger's owner fixtures (documents the backend built): attempts given a
// distinct id and digest each, the compiled scoreboard and compass, and
// finish reviews re-pointed at a run and re-graded.
import { readFileSync } from "node:fs";

const owner = (name) => JSON.parse(readFileSync(new URL(`../../../desktop/tests/fixtures/evidence/owners/${name}.json`, import.meta.url), "utf8"));

export const hex = (n) => n.toString(16).padStart(2, "0").repeat(32);
const integrity = (n) => ({
  algorithm: "SHA-256",
  canonicalization: "recursive-key-sort-json-v1",
  scope: "canonical_document_without_integrity",
  digest: hex(n),
  kind: "integrity_digest_not_signature",
  provenance_authenticated: false,
});

const REPAIR_TASK = {
  final_benchmark_id: "vodavo-dizu-v1",
  id: "vodavo-dizu-repair-v1",
  issue_tickets_total: 4,
  mode: "maintenance",
  same_final_evaluator: true,
  spec_sha256: hex(0x41),
  starter_bundle_sha256: hex(0x42),
  task_family: "maintenance_browser_game",
  title: "Vodavo Dizu Repair v1",
  version: "1.0.0-exploratory",
};

// An accepted run: `n` makes its ids and digests its own.
export function runResult(n, { label = `Relais ${n}`, repair = false } = {}) {
  const doc = owner("stack_run_result");
  doc.run_id = `tvsr-${hex(n).slice(0, 24)}`;
  doc.plan_ref = { ...doc.plan_ref, label, plan_id: `tvsa-${hex(n + 1).slice(0, 24)}`, plan_digest: hex(n + 1) };
  doc.artifact = { ...doc.artifact, digest: hex(n + 2) };
  if (repair) doc.task = REPAIR_TASK;
  doc.integrity = integrity(n);
  return doc;
}

// A failure receipt; `legacy` drops the task block, as older receipts had none.
export function failureReceipt(n, { status = "conclusive_artifact_failure", stage = "static_checks", reason = "static_checks_failed", repair = false, legacy = false } = {}) {
  const doc = owner("stack_failure_receipt");
  doc.attempt_id = `tvsf-${hex(n).slice(0, 24)}`;
  const conclusive = status === "conclusive_artifact_failure";
  doc.outcome = { status, stage, reason_code: reason, conclusive, raw_error_stored: false };
  doc.readiness = { ...doc.readiness, reliability_denominator_eligible: conclusive };
  if (repair) doc.task = REPAIR_TASK;
  if (legacy) delete doc.task;
  doc.integrity = integrity(n);
  return doc;
}

// The scoreboard the backend compiled: three greenfield arrangements of five
// runs, the last two on the Pareto frontier.
export function ownerScoreboard() {
  return owner("stack_scoreboard");
}

// The compass the backend compiled over that scoreboard: ready, three
// eligible arrangements, ties kept in two lenses.
export function ownerCompass() {
  return owner("stack_compass");
}

// The backend's finish review, re-pointed at `run` and re-graded with the
// five axes given; `n` makes its id.
export function finishReview(run, axes, n) {
  const doc = owner("finish_review");
  const tenths = 2 * axes.reduce((total, grade) => total + grade, 0);
  const band = tenths <= 9 ? "not_usable" : tenths <= 19 ? "rough" : tenths <= 29 ? "acceptable" : tenths <= 35 ? "polished" : "excellent";
  doc.review_id = `tvsfr-${n.toString(16).padStart(24, "0")}`;
  doc.recorded_at_ms = 1785000000000 + n;
  doc.source_ref = {
    ...doc.source_ref,
    run_id: run.run_id,
    run_integrity_digest: run.integrity.digest,
    plan_id: run.plan_ref.plan_id,
    plan_digest: run.plan_ref.plan_digest,
    artifact_digest: run.artifact.digest,
    task_id: run.task.id,
    task_family: run.task.task_family,
  };
  const [visual_coherence, interaction_clarity, desktop_finish, mobile_finish, perceived_responsiveness] = axes;
  doc.assessment.axes = { visual_coherence, interaction_clarity, desktop_finish, mobile_finish, perceived_responsiveness };
  doc.assessment.owner_finish_mean_tenths = tenths;
  doc.assessment.owner_finish_band = band;
  doc.integrity = integrity(n % 250);
  return doc;
}
