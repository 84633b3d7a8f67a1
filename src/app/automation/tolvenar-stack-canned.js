// @ts-check
// The stack arena's canned documents for the automation hook: two
// arrangements of the build track, the sealed plan and kit of the first,
// eight attempts, the scoreboard they give, one finish review, and the
// monthly compass over a five-run copy of that scoreboard. Counts, rates,
// medians, frontiers and lenses are derived from the attempts and rows here
// instead of typed in, so the documents agree with each other the way the
// backend's would. Digests are placeholders (one hex digit repeated):
// nothing here is sealed.
import {
  TOLVENAR_STACK_COMPASS_SCHEMA,
  TOLVENAR_STACK_EXPORT_RESULT_SCHEMA,
  TOLVENAR_STACK_FAILURE_RECEIPT_SCHEMA,
  TOLVENAR_STACK_FINISH_REVIEW_SCHEMA,
  TOLVENAR_STACK_GREENFIELD_TASK_ID,
  TOLVENAR_STACK_PLAN_SCHEMA,
  TOLVENAR_STACK_RUN_RESULT_SCHEMA,
  TOLVENAR_STACK_SCOREBOARD_SCHEMA,
} from "../constants.js";
import { record } from "../shell/values.js";
import { finishBand } from "../tolvenar/finish-review-text.js";

const CONTRACT = "2026-07-29";
const placeholder = (digit) => String(digit).repeat(64);

const integrity = (digit) => ({
  algorithm: "SHA-256",
  canonicalization: "recursive-key-sort-json-v1",
  scope: "canonical_document_without_integrity",
  digest: placeholder(digit),
  kind: "integrity_digest_not_signature",
  provenance_authenticated: false,
});

const TASK = Object.freeze({
  final_benchmark_id: "vodavo-dizu-v1",
  id: TOLVENAR_STACK_GREENFIELD_TASK_ID,
  issue_tickets_total: 0,
  mode: "greenfield",
  same_final_evaluator: true,
  spec_sha256: placeholder("c"),
  starter_bundle_sha256: placeholder("d"),
  task_family: "greenfield_browser_game",
  title: "Vodavo Dizu - construction v1",
  version: "1.0.0",
});

const BENCHMARK = Object.freeze({
  id: "vodavo-dizu-v1",
  spec_sha256: TASK.spec_sha256,
  starter_bundle_sha256: TASK.starter_bundle_sha256,
  track: "guided_multi_ai_arrangement",
  version: "1.0.0",
});

// The stack form as the hook fills it, and the stage draft that becomes the
// first arrangement's relay.
export const CANNED_STACK_FORM = Object.freeze({
  tolvenarStackTask: TOLVENAR_STACK_GREENFIELD_TASK_ID,
  tolvenarStackPreset: "kimi-grok-claude-grok",
  tolvenarStackLabel: "Kimi conçoit · Grok construit · Claude relit",
  tolvenarStackTargetRuns: "3",
  tolvenarStackMonthlyCost: "60",
  tolvenarStackHardwareCost: "",
  tolvenarStackInterventions: "1",
  tolvenarStackManualEdits: "0",
  tolvenarStackPermissionClicks: "4",
  tolvenarStackQuotaUnit: "unknown",
  tolvenarStackQuotaBefore: "",
  tolvenarStackQuotaAfter: "",
  tolvenarStackApiCost: "",
  tolvenarStackEnergyWh: "",
  tolvenarStackEnergyRate: "",
});

export const CANNED_STACK_DRAFT = Object.freeze([
  Object.freeze({ role: "planner", provider: "moonshot_kimi", identity: "Kimi K2", version: "k2-0905" }),
  Object.freeze({ role: "builder", provider: "xai_grok", identity: "Grok Code", version: "grok-code-fast-1" }),
  Object.freeze({ role: "reviewer", provider: "anthropic_claude", identity: "Claude Code", version: "2.1.206" }),
  Object.freeze({ role: "repairer", provider: "xai_grok", identity: "Grok Code", version: "grok-code-fast-1" }),
]);

// The stopwatch of the first arrangement's first run.
export const CANNED_STACK_TIMING = Object.freeze({ startedAtMs: 1000, endedAtMs: 743000 });

const stages = (draft) => draft.map((s, index) => ({ execution_by_kelvanor: false, identity: s.identity, ordinal: index + 1, provider: s.provider, role: s.role, version: s.version }));

const ARRANGEMENTS = {
  A: {
    planId: "tvsa-demo-kimi-grok-stack",
    digit: "a",
    label: CANNED_STACK_FORM.tolvenarStackLabel,
    lane: "subscription",
    monthly: 60,
    hardware: null,
    stages: CANNED_STACK_DRAFT,
  },
  B: {
    planId: "tvsa-demo-qwen-codex-stack",
    digit: "b",
    label: "Qwen local conçoit · Codex construit · Qwen vérifie",
    lane: "hybrid",
    monthly: 20,
    hardware: 0.02,
    stages: [
      { role: "planner", provider: "ollama_local", identity: "Qwen 3 14B", version: "Q4_K_M-2026.07" },
      { role: "builder", provider: "openai_codex", identity: "Codex CLI", version: "0.45.0" },
      { role: "final_verifier", provider: "ollama_local", identity: "Qwen 3 14B", version: "Q4_K_M-2026.07" },
    ],
  },
};

// The eight attempts in the order they were imported: number, arrangement,
// outcome, working time in seconds, semantic interventions, and for the
// hybrid lane's runs the local energy in Wh (at 0.25 €/kWh, with the plan's
// 0.02 € amortisation: 0.037, 0.034 and 0.041 € a run).
/** @type {Array<[number, "A" | "B", "run" | "conclusive" | "inconclusive", number, number, number | null]>} */
const ATTEMPTS = [
  [1, "A", "run", 742, 1, null],
  [2, "A", "run", 715, 1, null],
  [3, "A", "run", 781, 2, null],
  [7, "A", "conclusive", 690, 1, null],
  [4, "B", "run", 968, 0, 68],
  [5, "B", "run", 941, 0, 56],
  [6, "B", "run", 1012, 0, 84],
  [8, "B", "inconclusive", 905, 1, null],
];
const ELECTRICITY_EUR_PER_KWH = 0.25;
const FAILURE_EVALUATION_MS = 930;
const RUN_EVALUATION_MS = 4930;

const round4 = (value) => Math.round(value * 10000) / 10000;

function arrangement(key) {
  const a = ARRANGEMENTS[key];
  return { label: a.label, lane: a.lane, stages: stages(a.stages) };
}

function stackPlan(key, hiddenSuiteRef) {
  const a = ARRANGEMENTS[key];
  const relay = arrangement(key);
  const brief = [
    `# Tolvenar Arcade - ${a.label}`,
    "",
    `Tâche : ${TASK.title} (${TASK.id}), trois fichiers, même juge final Vodavo Dizu 51 checks.`,
    ...relay.stages.map((s) => `- ${s.ordinal}. ${s.role} : ${s.identity} ${s.version}`),
    "",
    "Chaque outil reste utilisé à la main dans son environnement officiel.",
  ].join("\n");
  return {
    schema: TOLVENAR_STACK_PLAN_SCHEMA,
    contract_version: CONTRACT,
    plan_id: a.planId,
    created_at_ms: 500,
    benchmark: { ...BENCHMARK },
    task: { ...TASK },
    arrangement: relay,
    run_policy: {
      target_runs: 3,
      tier: "arcade",
      same_sealed_task: true,
      native_tool_usage: true,
      role_specific_handoffs: true,
      exact_versions_required: true,
      unlogged_human_help_invalidates_autonomy_claim: true,
    },
    cost_profile: {
      currency: "EUR",
      monthly_subscription_eur: a.monthly,
      local_hardware_amortization_eur_per_run: a.hardware,
      monthly_price_is_not_run_cost: true,
      unknown_cost_is_zero: false,
    },
    hidden_suite_ref: hiddenSuiteRef,
    handoff: {
      brief_markdown: brief,
      brief_sha256: placeholder("e"),
      stage_cards: relay.stages.map((s) => ({ ordinal: s.ordinal, role: s.role, provider: s.provider, identity: s.identity, version: s.version })),
      raw_private_context_included: false,
    },
    readiness: { starter_export_ready: true, artifact_evaluation_ready: true, blockers: [] },
    security: {
      subscription_tool_started: false,
      local_model_started: false,
      network_called: false,
      credential_read: false,
      project_read: false,
      hidden_suite_contents_returned: false,
      winner_declared: false,
    },
    integrity: integrity(a.digit),
  };
}

// The plan's reference to the sealed hidden suite, taken from the vault's
// receipt when there is one.
export function cannedHiddenSuiteRef(receipt) {
  const r = record(receipt);
  return {
    status: "locally_sealed",
    suite_id: typeof r.suite_id === "string" ? r.suite_id : "hs-demo-vodavo-dizu",
    suite_digest: typeof r.suite_digest === "string" ? r.suite_digest : null,
    receipt_digest: typeof record(r.integrity).digest === "string" ? record(r.integrity).digest : null,
    hidden_seeds_total: 5,
    private_checks_total: 5,
  };
}

function autonomy(interventions) {
  return {
    semantic_interventions: interventions,
    manual_edits: 0,
    permission_clicks: 4,
    permission_clicks_penalized: false,
    classification: interventions > 0 ? "guided" : "hands_off_after_start",
    exploratory_index: Math.max(0, 100 - 15 * interventions),
    index_policy: "100-minus-15-per-semantic-intervention-minus-25-per-manual-edit",
  };
}

// The cost block the backend writes: a subscription lane without a quota
// reading leaves the run's cost open; on the hybrid lane the energy reading
// and the plan's amortisation complete it, and an attempt without an energy
// reading stays open too.
function cost(key, energyWh) {
  const a = ARRANGEMENTS[key];
  const energyCost = energyWh === null ? null : round4((energyWh / 1000) * ELECTRICITY_EUR_PER_KWH);
  const overage = a.lane === "subscription" ? null : 0;
  const parts = [overage, energyCost, a.hardware].filter((part) => part !== null);
  const unknown = [];
  if (overage === null) unknown.push("api_overage_or_subscription_quota_value");
  if (a.lane !== "subscription" && energyCost === null) unknown.push("local_energy");
  if (a.lane !== "subscription" && a.hardware === null) unknown.push("hardware_amortization");
  return {
    currency: "EUR",
    monthly_subscription_eur: a.monthly,
    monthly_price_is_not_run_cost: true,
    quota: { unit: "unknown", before: null, after: null, delta: null },
    api_overage_eur: overage,
    local_energy_wh: energyWh,
    electricity_eur_per_kwh: energyWh === null ? null : ELECTRICITY_EUR_PER_KWH,
    local_energy_cost_eur: energyCost,
    hardware_amortization_eur_per_run: a.hardware,
    known_marginal_components_eur: parts.length > 0 ? round4(parts.reduce((sum, part) => sum + part, 0)) : null,
    marginal_cost_complete: unknown.length === 0,
    unknown_components: unknown,
    unknown_cost_is_zero: false,
  };
}

function timing(n, seconds, evaluationMs) {
  const started = n === 1 ? CANNED_STACK_TIMING.startedAtMs : 1000 + (n - 1) * 3600000;
  return {
    started_at_ms: started,
    ended_at_ms: started + seconds * 1000,
    elapsed_ms: seconds * 1000,
    measurement_source: "kelvanor_guided_stopwatch",
    evaluation_ms: evaluationMs,
  };
}

function planRef(n, key) {
  const a = ARRANGEMENTS[key];
  return { plan_id: `tvsa-demo-${n}`, plan_digest: placeholder(a.digit), label: a.label, lane: a.lane, target_runs: 3 };
}

const noRawData = {
  subscription_automation: false,
  external_network_during_evaluation: false,
  hidden_suite_mounted_into_worker: false,
  raw_prompt_stored: false,
  raw_worker_output_stored: false,
  credentials_read: false,
  personal_path_returned: false,
};

function runResult(row) {
  const [n, key, , seconds, interventions, energyWh] = row;
  const t = timing(n, seconds, RUN_EVALUATION_MS);
  return {
    schema: TOLVENAR_STACK_RUN_RESULT_SCHEMA,
    contract_version: CONTRACT,
    run_id: `tvsr-demo-${n}`,
    recorded_at_ms: t.ended_at_ms + t.evaluation_ms,
    plan_ref: planRef(n, key),
    arrangement: arrangement(key),
    benchmark: { ...BENCHMARK },
    task: { ...TASK },
    artifact: { files_total: 3, bytes_total: 12840, digest: placeholder(n), source_path_returned: false, raw_files_stored: false },
    timing: t,
    autonomy: autonomy(interventions),
    cost: cost(key, energyWh),
    quality: {
      objective_checks_total: 51,
      objective_checks_passed: 51,
      objective_percent: 100,
      static_checks: { passed: 7, total: 7, duration_ms: 142 },
      visible_gameplay: { passed: 39, total: 39, viewports: 3 },
      hidden_holdout: { passed: 5, total: 5, observations_returned: false },
      subjective_polish_scored: false,
    },
    provenance: { arrangement_attribution: "user_declared", artifact_authorship_verified: false, handoff_trace_retained: false, independently_authenticated: false },
    security: { folder_selected_by_user: true, evaluator_isolated: true, artifact_frozen_before_hidden_suite_evaluation: true, temporary_workspace_removed: true, ...noRawData },
    readiness: { run_verified: true, comparison_eligible: true, scientific_eligible: false, winner_declared: false, blockers: ["single_task_result", "subjective_polish_not_scored"] },
    integrity: integrity(n),
  };
}

const FAILURES = {
  conclusive: { status: "conclusive_artifact_failure", stage: "visible_gameplay", reason_code: "visible_gameplay_checks_failed" },
  inconclusive: { status: "inconclusive_evaluation_failure", stage: "browser_preflight", reason_code: "browser_preflight_unavailable" },
};

function failureReceipt(row) {
  const [n, key, kind, seconds, interventions] = row;
  const conclusive = kind === "conclusive";
  const t = timing(n, seconds, FAILURE_EVALUATION_MS);
  return {
    schema: TOLVENAR_STACK_FAILURE_RECEIPT_SCHEMA,
    contract_version: CONTRACT,
    attempt_id: `tvsf-demo-${n}`,
    recorded_at_ms: t.ended_at_ms + t.evaluation_ms,
    plan_ref: planRef(n, key),
    benchmark: { ...BENCHMARK },
    task: { ...TASK },
    artifact: {
      expected_files_total: 3,
      bytes_total: conclusive ? 11800 : null,
      digest: conclusive ? placeholder(n) : null,
      source_path_returned: false,
      raw_files_stored: false,
    },
    outcome: { ...FAILURES[kind], conclusive, raw_error_stored: false },
    timing: t,
    autonomy: autonomy(interventions),
    cost: cost(key, null),
    provenance: { arrangement_attribution: "user_declared", artifact_authorship_verified: false, handoff_trace_retained: false, independently_authenticated: false },
    security: { folder_selected_by_user: true, native_execution_confirmed: true, temporary_workspace_removed: true, isolation_bypassed: false, ...noRawData },
    readiness: { comparison_eligible: false, reliability_denominator_eligible: conclusive, scientific_eligible: false, winner_declared: false },
    integrity: integrity(n),
  };
}

function median(values) {
  if (values.length === 0) return null;
  const sorted = [...values].sort((x, y) => x - y);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// One scoreboard row from one arrangement's attempts. Only conclusive
// outcomes count in the success rate: an evaluation that could not run says
// nothing about the arrangement.
function scoreboardRow(key, attempts) {
  const a = ARRANGEMENTS[key];
  const runs = attempts.filter((doc) => typeof doc.run_id === "string");
  const receipts = attempts.filter((doc) => typeof doc.attempt_id === "string");
  const conclusiveFailures = receipts.filter((doc) => doc.outcome.conclusive).length;
  const conclusive = runs.length + conclusiveFailures;
  const elapsed = runs.map((doc) => doc.timing.elapsed_ms);
  const complete = runs.length > 0 && runs.every((doc) => doc.cost.marginal_cost_complete);
  const [low, high] = [Math.min(...elapsed), Math.max(...elapsed)];
  return {
    plan_digest: placeholder(a.digit),
    label: a.label,
    lane: a.lane,
    arrangement: arrangement(key),
    task: { ...TASK },
    attempts_recorded: attempts.length,
    runs_recorded: runs.length,
    failure_receipts_recorded: receipts.length,
    target_runs: 3,
    arcade_ready: runs.length >= 3,
    monthly_compass_ready: runs.length >= 5,
    quality: { objective_median_percent: median(runs.map((doc) => doc.quality.objective_percent)), all_accepted_runs_passed: true },
    speed: { median_ms: median(elapsed), min_ms: low, max_ms: high, spread_ms: high - low },
    autonomy: {
      median_index: median(runs.map((doc) => doc.autonomy.exploratory_index)),
      median_semantic_interventions: median(runs.map((doc) => doc.autonomy.semantic_interventions)),
      median_manual_edits: median(runs.map((doc) => doc.autonomy.manual_edits)),
    },
    cost: {
      monthly_subscription_eur: a.monthly,
      marginal_cost_complete: complete,
      median_marginal_eur: complete ? round4(median(runs.map((doc) => doc.cost.known_marginal_components_eur))) : null,
      quota_unit: "unknown",
      median_quota_delta: null,
      unknown_cost_is_zero: false,
    },
    reliability: {
      accepted_runs: runs.length,
      conclusive_failed_runs: conclusiveFailures,
      conclusive_attempts: conclusive,
      inconclusive_attempts: receipts.length - conclusiveFailures,
      observed_success_rate_percent: conclusive === 0 ? null : Math.round((runs.length / conclusive) * 1000) / 10,
      reliability_arcade_ready: conclusive >= 3,
      reliability_monthly_ready: conclusive >= 5,
      failure_receipts_supported: true,
      inconclusive_excluded_from_rate: true,
    },
  };
}

// Rows no other row beats on every measure (each measure: higher is better).
function nonDominated(rows, measures) {
  const scores = rows.map((row) => measures.map((measure) => measure(row)));
  const beats = (x, y) => x.every((value, i) => value >= y[i]) && x.some((value, i) => value > y[i]);
  return rows.filter((_, i) => !scores.some((other, j) => j !== i && beats(other, scores[i])));
}

const rowQuality = (row) => row.quality.objective_median_percent;
const rowSpeed = (row) => -row.speed.median_ms;
const rowAutonomy = (row) => row.autonomy.median_index;

function scoreboard(rows, { compiledAtMs, digit }) {
  const eligible = rows.filter((row) => row.arcade_ready);
  const costIncluded = eligible.every((row) => row.cost.marginal_cost_complete && row.cost.monthly_subscription_eur !== null);
  const dimensions = ["objective_quality", "wall_clock_speed", "human_help"];
  const measures = [rowQuality, rowSpeed, rowAutonomy];
  if (costIncluded) {
    dimensions.push("monthly_subscription", "observed_marginal_cost");
    measures.push((row) => -row.cost.monthly_subscription_eur, (row) => -row.cost.median_marginal_eur);
  }
  const cheapest = [...eligible].sort((x, y) => x.cost.monthly_subscription_eur - y.cost.monthly_subscription_eur)[0];
  const sum = (pick) => rows.reduce((total, row) => total + pick(row), 0);
  return {
    schema: TOLVENAR_STACK_SCOREBOARD_SCHEMA,
    contract_version: CONTRACT,
    compiled_at_ms: compiledAtMs,
    benchmark: { ...BENCHMARK },
    task: { ...TASK },
    status: rows.length < 2 ? "needs_two_arrangements" : eligible.length < rows.length ? "arcade_incomplete" : "exploratory_comparison_ready",
    attempts_total: sum((row) => row.attempts_recorded),
    runs_total: sum((row) => row.runs_recorded),
    failure_receipts_total: sum((row) => row.failure_receipts_recorded),
    conclusive_failures_total: sum((row) => row.reliability.conclusive_failed_runs),
    inconclusive_attempts_total: sum((row) => row.reliability.inconclusive_attempts),
    arrangements: rows,
    pareto: {
      eligible_arrangements: eligible.length,
      frontier_plan_digests: nonDominated(eligible, measures).map((row) => row.plan_digest),
      dimensions,
      cost_included: costIncluded,
      unknown_cost_is_zero: false,
    },
    minimal_sufficient_subscription: cheapest
      ? {
          claim: "smallest_declared_subscription_commitment_among_sufficient_arcade_runs",
          label: cheapest.label,
          monthly_subscription_eur: cheapest.cost.monthly_subscription_eur,
          plan_digest: cheapest.plan_digest,
          total_cost_claimed: false,
        }
      : null,
    claims: {
      single_global_winner_declared: false,
      scientific_superiority_claimed: false,
      arrangement_attribution: "user_declared",
      artifact_authorship_verified: false,
      valid_for_task_family: TASK.task_family,
      cross_task_aggregation: false,
      three_runs_are_arcade_exploration: true,
      five_runs_enable_monthly_compass_not_universal_truth: true,
      exact_versions_required: true,
      raw_metrics_preserved: true,
      failure_receipts_score_quality: false,
      inconclusive_attempts_excluded_from_success_rate: true,
    },
    integrity: integrity(digit),
  };
}

// The owner's review of the second arrangement's third run.
function finishReview(run) {
  const axes = { visual_coherence: 3, interaction_clarity: 4, desktop_finish: 3, mobile_finish: 2, perceived_responsiveness: 4 };
  const tenths = 2 * Object.values(axes).reduce((sum, grade) => sum + grade, 0);
  return {
    schema: TOLVENAR_STACK_FINISH_REVIEW_SCHEMA,
    contract_version: CONTRACT,
    review_id: `tvsfr-${"6".repeat(24)}`,
    recorded_at_ms: run.recorded_at_ms + 60000,
    source_ref: {
      schema: TOLVENAR_STACK_RUN_RESULT_SCHEMA,
      run_id: run.run_id,
      run_integrity_digest: run.integrity.digest,
      plan_id: run.plan_ref.plan_id,
      plan_digest: run.plan_ref.plan_digest,
      artifact_digest: run.artifact.digest,
      benchmark_id: run.benchmark.id,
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
      axes,
      owner_finish_mean_tenths: tenths,
      owner_finish_band: finishBand(tenths),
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
    integrity: integrity("0"),
  };
}

// Everything the stack arena state puts in place:
// { plan, exported, timing, runs, scoreboard, finishReviews }.
export function cannedStackArena(hiddenSuiteReceipt = null) {
  const plan = stackPlan("A", cannedHiddenSuiteRef(hiddenSuiteReceipt));
  const runs = ATTEMPTS.map((row) => (row[2] === "run" ? runResult(row) : failureReceipt(row)));
  const ofArrangement = (key) => runs.filter((doc) => doc.plan_ref.plan_digest === placeholder(ARRANGEMENTS[key].digit));
  const board = scoreboard([scoreboardRow("A", ofArrangement("A")), scoreboardRow("B", ofArrangement("B"))], { compiledAtMs: 1000, digit: "e" });
  const reviewed = runs.find((doc) => doc.run_id === "tvsr-demo-6");
  return {
    plan,
    exported: {
      schema: TOLVENAR_STACK_EXPORT_RESULT_SCHEMA,
      contract_version: CONTRACT,
      exported_at_ms: 800,
      plan_ref: { plan_id: plan.plan_id, plan_digest: plan.integrity.digest },
      task_ref: { ...TASK },
      folder_name: `Kelvanor-Tolvenar-${plan.plan_id}`,
      workspace_files_total: 3,
      starter_bundle_sha256: TASK.starter_bundle_sha256,
      handoffs_total: plan.handoff.stage_cards.length,
      paths_returned: false,
      credentials_included: false,
      hidden_suite_included: false,
      execution_started: false,
    },
    timing: { ...CANNED_STACK_TIMING },
    runs,
    scoreboard: board,
    finishReviews: [finishReview(reviewed)],
  };
}

// The scoreboard once each arrangement holds five accepted runs and no
// failure: speeds and autonomy as they were.
function monthlyScoreboard(board) {
  const rows = board.arrangements.map((row) => ({
    ...structuredClone(row),
    attempts_recorded: 5,
    runs_recorded: 5,
    failure_receipts_recorded: 0,
    target_runs: 5,
    arcade_ready: true,
    monthly_compass_ready: true,
    reliability: {
      ...row.reliability,
      accepted_runs: 5,
      conclusive_failed_runs: 0,
      conclusive_attempts: 5,
      inconclusive_attempts: 0,
      observed_success_rate_percent: 100,
      reliability_arcade_ready: true,
      reliability_monthly_ready: true,
    },
  }));
  return scoreboard(rows, { compiledAtMs: 2000, digit: "f" });
}

function lensEntry(row, value) {
  return {
    accepted_runs: row.reliability.accepted_runs,
    conclusive_attempts: row.reliability.conclusive_attempts,
    label: row.label,
    lane: row.lane,
    plan_digest: row.plan_digest,
    value,
  };
}

// One lens: every row that reaches the best value, ties kept.
function lens(rows, { axis, metric, direction, value }) {
  const values = rows.map(value);
  const best = direction === "minimize" ? Math.min(...values) : Math.max(...values);
  const winners = rows.filter((_, i) => values[i] === best);
  return {
    arrangements: winners.map((row) => lensEntry(row, best)),
    axis,
    direction,
    metric,
    reason: null,
    status: "available",
    tie: winners.length > 1,
    value: best,
  };
}

const monthlyOf = (row) => row.cost.monthly_subscription_eur;
const rateOf = (row) => row.reliability.observed_success_rate_percent;

function compass(board) {
  const rows = board.arrangements.filter((row) => row.monthly_compass_ready && row.reliability.reliability_monthly_ready);
  const marginalIncluded = rows.every((row) => row.cost.marginal_cost_complete);
  const shortlist = nonDominated(rows, [rowSpeed, rowAutonomy, rateOf, (row) => -monthlyOf(row)]);
  const lenses = {
    minimum_declared_monthly_commitment: { ...lens(rows, { axis: "fixed_commitment", metric: "declared_monthly_subscription_eur", direction: "minimize", value: monthlyOf }), total_cost_claimed: false },
    fastest_wall_clock: lens(rows, { axis: "speed", metric: "median_wall_clock_ms", direction: "minimize", value: (row) => row.speed.median_ms }),
    highest_autonomy: lens(rows, { axis: "autonomy", metric: "median_autonomy_index", direction: "maximize", value: rowAutonomy }),
    highest_observed_reliability: { ...lens(rows, { axis: "reliability", metric: "observed_success_rate_percent", direction: "maximize", value: rateOf }), total_cost_claimed: false },
    pareto_shortlist: {
      arrangements: shortlist.map((row) => lensEntry(row, row.speed.median_ms)),
      axis: "trade_off",
      dimensions: ["wall_clock_speed", "autonomy", "observed_reliability", "declared_monthly_commitment", ...(marginalIncluded ? ["observed_marginal_cost"] : [])],
      direction: "non_dominated",
      marginal_cost_included: marginalIncluded,
      metric: "monthly_pareto_frontier",
      monthly_cost_included: true,
      plan_digests: shortlist.map((row) => row.plan_digest).sort(),
      quality_gate_percent: 100,
      reason: null,
      status: "available",
    },
  };
  const lowest = Math.min(...rows.map(monthlyOf));
  const lowerPassed = rows.some((row) => monthlyOf(row) === lowest && rowQuality(row) === 100);
  const dearerExists = rows.some((row) => monthlyOf(row) > lowest);
  return {
    schema: TOLVENAR_STACK_COMPASS_SCHEMA,
    contract_version: CONTRACT,
    compiled_at_ms: 3000,
    status: rows.length >= 2 ? "monthly_compass_ready" : "needs_two_monthly_arrangements",
    benchmark: { ...BENCHMARK },
    scope: {
      benchmark_id: BENCHMARK.id,
      challenge: "vodavo_dizu_v1",
      exact_worker_versions_locked: true,
      interpretation: "bounded_monthly_stack_compass",
      minimum_accepted_runs_per_arrangement: 5,
      minimum_conclusive_attempts_per_arrangement: 5,
      task_family: TASK.task_family,
      task_id: TASK.id,
      valid_for_this_task_only: true,
    },
    source_ref: { schema: board.schema, scoreboard_compiled_at_ms: board.compiled_at_ms, scoreboard_digest: board.integrity.digest },
    readiness: {
      comparison_ready: rows.length >= 2,
      eligible_arrangements: rows.length,
      excluded_arrangements: board.arrangements.length - rows.length,
      minimum_eligible_arrangements: 2,
      objective_quality_is_entry_gate_not_hidden_weight: true,
    },
    eligible_arrangements: rows.map((row) => ({
      accepted_runs: row.reliability.accepted_runs,
      arrangement: row.arrangement,
      conclusive_attempts: row.reliability.conclusive_attempts,
      declared_monthly_commitment_eur: monthlyOf(row),
      inconclusive_attempts: row.reliability.inconclusive_attempts,
      label: row.label,
      lane: row.lane,
      marginal_cost_complete: row.cost.marginal_cost_complete,
      median_autonomy_index: rowAutonomy(row),
      median_observed_marginal_eur: row.cost.median_marginal_eur,
      median_wall_clock_ms: row.speed.median_ms,
      objective_median_percent: rowQuality(row),
      observed_success_rate_percent: rateOf(row),
      plan_digest: row.plan_digest,
    })),
    excluded_arrangements: [],
    lenses,
    anti_fomo: {
      lower_declared_commitment_passed_objective_gate: lowerPassed,
      more_expensive_arrangement_exists: dearerExists,
      more_expensive_not_proven_necessary_for_objective_pass: lowerPassed && dearerExists,
      overall_sufficiency_claimed: false,
      reliability_equivalence_claimed: false,
      declared_monthly_commitment_is_total_cost: false,
      subscription_purchase_recommended: false,
      subscription_cancellation_recommended: false,
      cloud_always_better_claimed: false,
      local_always_better_claimed: false,
      unknown_cost_is_zero: false,
    },
    claims: {
      arrangement_attribution: "user_declared",
      artifact_authorship_verified: false,
      exact_versions_required: true,
      hidden_composite_score_used: false,
      human_finish_review_used: false,
      published: false,
      scientific_superiority_claimed: false,
      single_global_winner_declared: false,
      ties_preserved: true,
      universal_model_quality_claimed: false,
      valid_for_task_family: TASK.task_family,
    },
    security: {
      credential_read: false,
      execution_started: false,
      human_finish_review_read: false,
      network_used: false,
      purchase_action_started: false,
      raw_artifact_stored: false,
      raw_prompt_stored: false,
      raw_worker_output_stored: false,
      read_only_derivation: true,
      subscription_automation: false,
    },
    evidence: { scoreboard: board },
    integrity: integrity("9"),
  };
}

// The compass state's documents from the arena's scoreboard:
// { scoreboard (the monthly copy), compass }.
export function cannedStackCompass(arenaScoreboard) {
  const board = monthlyScoreboard(arenaScoreboard);
  return { scoreboard: board, compass: compass(board) };
}
