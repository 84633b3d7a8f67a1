/*
 * Turns four kinds of parsed JSON document into plain records, each in a single pass and with no
 * error path: a missing member becomes null, an empty optional, false, zero or an empty array
 * instead of a failure. The run result and the failure receipt share one helper for the attempt
 * they both describe, then add their own members. Nothing here validates a document or keeps a
 * reference to it, so callers run the owner's validator first and judge the defaults themselves.
 */
#include "evidence/tolvenar_stack_records.hpp"

#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_claim_rules.hpp"

namespace kelvanor {
namespace {

// Both callers pass the document root, so the two kinds of document must keep these sections at
// the same paths. The designated initialisers have to follow the declaration order of the struct,
// as C++ requires; a field moved in the header moves here too.
StackAttemptRecord read_attempt(const json& source) {
    return {
        .plan_id = copy_claim(source, "/plan_ref/plan_id"),
        .plan_digest = copy_claim(source, "/plan_ref/plan_digest"),
        .lane = text_claim(source, "/plan_ref/lane"),
        .benchmark_id = copy_claim(source, "/benchmark/id"),
        .task_id = copy_claim(source, "/task/id"),
        .task_family = copy_claim(source, "/task/task_family"),
        .artifact_digest = copy_claim(source, "/artifact/digest"),
        .elapsed_ms = count_claim(source, "/timing/elapsed_ms"),
        .evaluation_ms = count_claim(source, "/timing/evaluation_ms"),
        .semantic_interventions = count_claim(source, "/autonomy/semantic_interventions"),
        .manual_edits = count_claim(source, "/autonomy/manual_edits"),
        .permission_clicks = count_claim(source, "/autonomy/permission_clicks"),
        .marginal_cost_complete = copy_flag_claim(source, "/cost/marginal_cost_complete"),
        .known_marginal_components_eur = copy_claim(source, "/cost/known_marginal_components_eur"),
        .api_overage_eur = copy_claim(source, "/cost/api_overage_eur"),
        .declared_digest = declared_digest_claim(source),
    };
}

} // namespace

// Unknown components are kept as a length only: a list of two entries gives 2, while a bare number
// 2 in its place gives 0.
StackRunRecord read_stack_run_result(const json& result) {
    return {
        .attempt = read_attempt(result),
        .run_id = copy_member_claim(result, "run_id"),
        .objective_checks_total = count_claim(result, "/quality/objective_checks_total"),
        .objective_checks_passed = count_claim(result, "/quality/objective_checks_passed"),
        .unknown_components_total = list_length_claim(result, "/cost/unknown_components"),
    };
}

// `conclusive` becomes a plain bool that only the JSON value true sets, so "true", 1 and an absent
// member all read as false. The eligibility flag stays a JSON value because it is copied into the
// record rather than decided on here.
StackFailureRecord read_stack_failure_receipt(const json& receipt) {
    return {
        .attempt = read_attempt(receipt),
        .attempt_id = copy_member_claim(receipt, "attempt_id"),
        .outcome_status = text_claim(receipt, "/outcome/status"),
        .conclusive = json_is_true(receipt, "/outcome/conclusive"),
        .stage = copy_claim(receipt, "/outcome/stage"),
        .reason_code = copy_claim(receipt, "/outcome/reason_code"),
        .reliability_denominator_eligible =
            copy_flag_claim(receipt, "/readiness/reliability_denominator_eligible"),
    };
}

// The arrangements and the frontier are reduced to their lengths, so a 0 may mean an empty list,
// an absent one or a value that is not an array.
StackScoreboardRecord read_stack_scoreboard(const json& scoreboard) {
    return {
        .status = copy_member_claim(scoreboard, "status"),
        .benchmark_id = copy_claim(scoreboard, "/benchmark/id"),
        .task_id = copy_claim(scoreboard, "/task/id"),
        .task_family = copy_claim(scoreboard, "/task/task_family"),
        .attempts_total = count_claim(scoreboard, "/attempts_total"),
        .runs_total = count_claim(scoreboard, "/runs_total"),
        .failure_receipts_total = count_claim(scoreboard, "/failure_receipts_total"),
        .conclusive_failures_total = count_claim(scoreboard, "/conclusive_failures_total"),
        .inconclusive_attempts_total = count_claim(scoreboard, "/inconclusive_attempts_total"),
        .arrangements_total = list_length_claim(scoreboard, "/arrangements"),
        .pareto_frontier_total = list_length_claim(scoreboard, "/pareto/frontier_plan_digests"),
        .cost_included = copy_flag_claim(scoreboard, "/pareto/cost_included"),
        .declared_digest = declared_digest_claim(scoreboard),
    };
}

// Four lenses hold rows from which the plan digests are collected; the pareto shortlist already is
// a list of digests and is taken over as one value.
StackCompassRecord read_stack_compass(const json& compass) {
    // Points into `compass`, hence the copy made below before returning. A null pointer gives an
    // empty array, not JSON null; a value that is found is copied whatever its type.
    const json* pareto = find_json_pointer(compass, "/lenses/pareto_shortlist/plan_digests");
    return {
        .status = copy_member_claim(compass, "status"),
        .benchmark_id = copy_claim(compass, "/scope/benchmark_id"),
        .task_id = copy_claim(compass, "/scope/task_id"),
        .task_family = copy_claim(compass, "/scope/task_family"),
        .scoreboard_digest = copy_claim(compass, "/source_ref/scoreboard_digest"),
        .eligible_arrangements = count_claim(compass, "/readiness/eligible_arrangements"),
        .excluded_arrangements = count_claim(compass, "/readiness/excluded_arrangements"),
        .minimum_commitment_plan_digests =
            collect_lens_plan_digests(compass, "minimum_declared_monthly_commitment"),
        .fastest_plan_digests = collect_lens_plan_digests(compass, "fastest_wall_clock"),
        .autonomy_plan_digests = collect_lens_plan_digests(compass, "highest_autonomy"),
        .reliability_plan_digests =
            collect_lens_plan_digests(compass, "highest_observed_reliability"),
        .pareto_plan_digests = pareto ? *pareto : json::array(),
        .lower_commitment_passed_objective_gate =
            copy_flag_claim(compass, "/anti_fomo/lower_declared_commitment_passed_objective_gate"),
        .more_expensive_not_proven_necessary = copy_flag_claim(
            compass, "/anti_fomo/more_expensive_not_proven_necessary_for_objective_pass"),
        .declared_digest = declared_digest_claim(compass),
    };
}

} // namespace kelvanor
