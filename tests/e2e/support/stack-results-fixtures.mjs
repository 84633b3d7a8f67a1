// Stack arena documents for the results view's page tests: attempts from
// the ledger's owner fixtures (the backend's own documents, given a
// distinct id and a digest each), and a scoreboard, a compass and finish
// reviews shaped as the backend writes them, with the members the page reads.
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

export function scoreboardRow(task, { label, digest, runs = 5, cost, reliability = {} }) {
  return {
    plan_digest: digest,
    label,
    lane: "subscription",
    task,
    arrangement: {
      label,
      lane: "subscription",
      stages: [
        { role: "builder", provider: "xai_grok", identity: "Grok Code", version: "4.2", execution_by_kelvanor: false },
        { role: "reviewer", provider: "anthropic_claude", identity: "Claude Code", version: "2.1", execution_by_kelvanor: false },
      ],
    },
    attempts_recorded: runs + 1,
    runs_recorded: runs,
    target_runs: 5,
    monthly_compass_ready: runs >= 5,
    quality: { objective_median_percent: 100, all_accepted_runs_passed: true },
    speed: { median_ms: 1500000 },
    autonomy: { median_index: 80 },
    cost,
    reliability: { observed_success_rate_percent: 80, conclusive_attempts: runs + 1, inconclusive_attempts: 1, reliability_monthly_ready: runs >= 5, ...reliability },
  };
}

export function scoreboard(task, rows, n = 0x70) {
  return {
    schema: "kelvanor.tolvenar_stack_scoreboard.v2",
    contract_version: "2026-07-29",
    compiled_at_ms: 1785000000000,
    task,
    benchmark: { id: "vodavo-dizu-v1" },
    status: "exploratory_comparison_ready",
    arrangements: rows,
    pareto: { eligible_arrangements: rows.length, dimensions: ["wall_clock_ms", "autonomy_index"], frontier_plan_digests: rows.slice(0, 1).map((row) => row.plan_digest) },
    claims: {
      single_global_winner_declared: false,
      scientific_superiority_claimed: false,
      arrangement_attribution: "user_declared",
      artifact_authorship_verified: false,
      valid_for_task_family: task.task_family,
      cross_task_aggregation: false,
    },
    integrity: integrity(n),
  };
}

const lens = (axis, metric, value, rows, tie = rows.length > 1) => ({
  status: "available",
  axis,
  metric,
  value,
  tie,
  reason: null,
  arrangements: rows.map((row) => ({ plan_digest: row.plan_digest, label: row.label, lane: row.lane, value, accepted_runs: row.runs_recorded, conclusive_attempts: row.reliability.conclusive_attempts })),
});

// A ready compass over a scoreboard of two eligible rows.
export function compass(board, { reliability = 80 } = {}) {
  const rows = board.arrangements;
  const eligible = rows.map((row) => ({ plan_digest: row.plan_digest, label: row.label, lane: row.lane, arrangement: row.arrangement }));
  return {
    schema: "kelvanor.tolvenar_stack_compass.v1",
    contract_version: "2026-07-29",
    compiled_at_ms: 1785000000500,
    status: "monthly_compass_ready",
    scope: { benchmark_id: "vodavo-dizu-v1", task_id: "vodavo-dizu-greenfield-v1", task_family: "greenfield_browser_game" },
    source_ref: { schema: board.schema, scoreboard_digest: board.integrity.digest, scoreboard_compiled_at_ms: board.compiled_at_ms },
    benchmark: board.benchmark,
    readiness: { comparison_ready: true, eligible_arrangements: rows.length, excluded_arrangements: 0 },
    eligible_arrangements: eligible,
    excluded_arrangements: [],
    lenses: {
      minimum_declared_monthly_commitment: lens("fixed_commitment", "declared_monthly_subscription_eur", 20, rows.slice(0, 1)),
      fastest_wall_clock: lens("speed", "median_wall_clock_ms", 1500000, rows),
      highest_autonomy: lens("autonomy", "median_autonomy_index", 80, rows),
      highest_observed_reliability: lens("reliability", "observed_success_rate_percent", reliability, rows.slice(0, 1)),
      pareto_shortlist: { ...lens("trade_off", "monthly_pareto_frontier", null, rows), plan_digests: rows.map((row) => row.plan_digest) },
    },
    anti_fomo: {
      lower_declared_commitment_passed_objective_gate: false,
      more_expensive_not_proven_necessary_for_objective_pass: false,
      subscription_purchase_recommended: false,
      subscription_cancellation_recommended: false,
      overall_sufficiency_claimed: false,
      reliability_equivalence_claimed: false,
    },
    claims: {
      single_global_winner_declared: false,
      scientific_superiority_claimed: false,
      hidden_composite_score_used: false,
      human_finish_review_used: false,
      ties_preserved: true,
      valid_for_task_family: "greenfield_browser_game",
    },
    security: { read_only_derivation: true, execution_started: false, network_used: false, subscription_automation: false, human_finish_review_read: false },
    evidence: { scoreboard: board },
    integrity: integrity(0x7c),
  };
}

// A finish review of `run` with the five axes given; `n` makes its id.
export function finishReview(run, axes, n) {
  const sum = axes.reduce((total, grade) => total + grade, 0);
  const tenths = 2 * sum;
  const band = tenths <= 9 ? "not_usable" : tenths <= 19 ? "rough" : tenths <= 29 ? "acceptable" : tenths <= 35 ? "polished" : "excellent";
  const [visual_coherence, interaction_clarity, desktop_finish, mobile_finish, perceived_responsiveness] = axes;
  return {
    schema: "kelvanor.tolvenar_stack_finish_review.v1",
    contract_version: "2026-07-29",
    review_id: `tvsfr-${n.toString(16).padStart(24, "0")}`,
    recorded_at_ms: 1785000000000 + n,
    source_ref: {
      schema: "kelvanor.tolvenar_stack_run_result.v1",
      run_id: run.run_id,
      run_integrity_digest: run.integrity.digest,
      plan_id: run.plan_ref.plan_id,
      plan_digest: run.plan_ref.plan_digest,
      artifact_digest: run.artifact.digest,
      benchmark_id: "vodavo-dizu-v1",
      task_id: run.task.id,
      task_family: run.task.task_family,
      objective_checks_passed: 51,
      objective_checks_total: 51,
    },
    assessment: {
      scope: "owner_observed_artifact_finish_v1",
      reviewer_role: "local_owner",
      method: "structured_non_blind_owner_review",
      scale: { minimum: 0, maximum: 4, meaning: "owner_observed_finish_not_objective_quality" },
      axes: { visual_coherence, interaction_clarity, desktop_finish, mobile_finish, perceived_responsiveness },
      owner_finish_mean_tenths: tenths,
      owner_finish_band: band,
      artifact_visual_inspected: true,
      desktop_checked: true,
      mobile_checked: true,
      blind_review: false,
      independent_reviewer: false,
      repeated_review: false,
    },
    consequences: {
      objective_score_modified: false,
      scoreboard_quality_modified: false,
      comparison_eligible: false,
      pareto_eligible: false,
      scientific_eligible: false,
      winner_declared: false,
      delivery_authorized: false,
      publish_authorized: false,
    },
    security: {
      source_result_stored: false,
      raw_artifact_stored: false,
      screenshot_stored: false,
      code_stored: false,
      free_text_stored: false,
      personal_path_stored: false,
      credentials_read: false,
      network_used: false,
      execution_started: false,
      native_confirmation_recorded: true,
    },
    integrity: integrity(n % 250),
  };
}
