/*
 * Turns the four kinds of stack arena document into ledger entries. Each function takes the same
 * path: validate the source, read it into a record, build the head with the actor, proof level and
 * declared digest, then add the claims and the execution, validation and decision blocks. Runs and
 * failure receipts share attempt_claims and add_attempt_blocks, while scoreboards and compasses
 * share add_derivation_blocks. A failed TRY leaves at once, so no partly built entry is returned.
 */
#include "evidence/tolvenar_stack_claims.hpp"

#include "evidence/evidence_claim_rules.hpp"
#include "evidence/tolvenar_stack_records.hpp"

#include <string>

namespace kelvanor {
namespace {

// The lanes accepted for both runs and failure receipts. The match is exact: "Hybrid" and "cloud"
// are refused, and so is a missing lane.
const std::vector<std::string_view> kLanes = {"local", "hybrid", "subscription"};

// The claims a run and a failure receipt share, read the same way.
json attempt_claims(const StackAttemptRecord& attempt, const std::string& lane) {
    // The lane is a parameter because attempt.lane has not been checked yet; callers pass the text
    // that copy_enum_claim returned. The literals at the end are the same for a success and a
    // failure and do not depend on the source. Callers add their own keys afterwards, and a key
    // that repeats one from here would overwrite it.
    return {
        {"plan_id", attempt.plan_id},
        {"plan_digest", attempt.plan_digest},
        {"lane", lane},
        {"benchmark_id", attempt.benchmark_id},
        {"task_id", attempt.task_id},
        {"task_family", attempt.task_family},
        {"artifact_digest", attempt.artifact_digest},
        {"elapsed_ms", attempt.elapsed_ms},
        {"semantic_interventions", attempt.semantic_interventions},
        {"manual_edits", attempt.manual_edits},
        {"permission_clicks", attempt.permission_clicks},
        {"marginal_cost_complete", attempt.marginal_cost_complete},
        {"known_marginal_components_eur", attempt.known_marginal_components_eur},
        {"arrangement_attribution", "user_declared"},
        {"artifact_authorship_verified", false},
        {"subscription_automation", false},
        {"raw_artifact_stored", false},
        {"scientific_eligible", false},
        {"winner_declared", false},
    };
}

// The user chose the artifact folder and confirmed the import natively; the
// latency is the arena's evaluation time, the cost the declared overage.
void add_attempt_blocks(json& result, const StackAttemptRecord& attempt) {
    // The latency is the evaluation time alone; the whole elapsed time is a claim of its own. A
    // run of 1800000 ms evaluated in 42000 ms reports 42000 here. An overage missing from the
    // source stays null, so an unknown cost does not read as free.
    result["execution"] = {{"started", true},
                           {"latency_ms", attempt.evaluation_ms},
                           {"api_cost_eur", attempt.api_overage_eur},
                           {"cost_status", "declared_observation_with_unknowns_preserved"}};
    // Both are literals: this point is reached only after the validator accepted the source. The
    // second is what sets an attempt apart from a derived document.
    result["validation"] = {{"source_contract_valid", true},
                            {"independent_run_verification", true}};
    result["human_decision"] = {{"status", "explicitly_selected_and_confirmed_in_native_ui"}};
}

// Scoreboards and compasses only derive from recorded attempts.
void add_derivation_blocks(json& result, std::string_view decision) {
    // Carries the same four keys as an attempt, so every entry has one shape. The zeros are real
    // values here, since a derivation starts nothing and costs nothing, unlike the null an attempt
    // shows for an unknown cost.
    result["execution"] = {{"started", false},
                           {"latency_ms", 0u},
                           {"api_cost_eur", 0u},
                           {"cost_status", "not_incurred"}};
    // The contract was checked, but no run was verified for this entry, hence the false.
    result["validation"] = {{"source_contract_valid", true},
                            {"independent_run_verification", false}};
    result["human_decision"] = {{"status", decision}};
}

} // namespace

Result<json> tolvenar_stack_run_claims(const EvidenceSourceValidator& validate,
                                       const json& source) {
    // Must stay first: everything below relies on the shape the validator accepted, and the record
    // readers return no error of their own.
    TRY(validate(source));
    const StackRunRecord run = read_stack_run_result(source);
    // The label opens the refusal message, as in "Lane Tolvenar Stack Arena invalide pour Evidence
    // Ledger.", so changing it changes the text that callers receive.
    const std::string lane =
        TRY(copy_enum_claim(run.attempt.lane, kLanes, "Lane Tolvenar Stack Arena"));
    // The null is the entry's workstack_id: these documents belong to no workstack. The digest
    // goes into the head and is not repeated among the claims.
    json result = claims_result_head(component_actor("tolvenar_stack_arena"), nullptr,
                                     "isolated_imported_artifact_run", run.attempt.declared_digest);
    json claims = attempt_claims(run.attempt, lane);
    claims["run_id"] = run.run_id;
    claims["objective_checks_total"] = run.objective_checks_total;
    claims["objective_checks_passed"] = run.objective_checks_passed;
    claims["unknown_components_total"] = run.unknown_components_total;
    // Stated for accepted runs only; a failure receipt makes no claim about the holdout.
    claims["hidden_holdout_used"] = true;
    // The claims are moved, so every key must be set before this line.
    result["claims"] = std::move(claims);
    add_attempt_blocks(result, run.attempt);
    return result;
}

// Differs from a run in having a checked outcome and a proof level that depends on the receipt.
// Its claims carry the stage and reason code in place of the objective check counts.
Result<json> tolvenar_stack_failure_claims(const EvidenceSourceValidator& validate,
                                           const json& source) {
    TRY(validate(source));
    const StackFailureRecord failure = read_stack_failure_receipt(source);
    const std::string lane =
        TRY(copy_enum_claim(failure.attempt.lane, kLanes, "Lane du recu d'echec Tolvenar"));
    // Checked after the lane, so a receipt with both values wrong is refused with the lane's
    // message.
    const std::string outcome = TRY(copy_enum_claim(
        failure.outcome_status, {"conclusive_artifact_failure", "inconclusive_evaluation_failure"},
        "Issue du recu d'echec Tolvenar"));

    // The conclusive flag picks the proof level, not the outcome text: true gives
    // "bounded_conclusive_artifact_failure", false the inconclusive one.
    json result = claims_result_head(component_actor("tolvenar_stack_arena"), nullptr,
                                     failure.conclusive ? "bounded_conclusive_artifact_failure"
                                                        : "bounded_inconclusive_evaluation_failure",
                                     failure.attempt.declared_digest);
    json claims = attempt_claims(failure.attempt, lane);
    claims["attempt_id"] = failure.attempt_id;
    claims["outcome"] = outcome;
    claims["stage"] = failure.stage;
    claims["reason_code"] = failure.reason_code;
    claims["conclusive"] = failure.conclusive;
    claims["reliability_denominator_eligible"] = failure.reliability_denominator_eligible;
    claims["comparison_eligible"] = false;
    claims["raw_error_stored"] = false;
    result["claims"] = std::move(claims);
    add_attempt_blocks(result, failure.attempt);
    return result;
}

// Nothing is checked against a list here, so after validation no further refusal is possible. The
// totals are copied, not added up: 17 attempts with 15 runs and 2 failure receipts are three
// separate members of the record.
Result<json> tolvenar_stack_scoreboard_claims(const EvidenceSourceValidator& validate,
                                              const json& source) {
    TRY(validate(source));
    const StackScoreboardRecord scoreboard = read_stack_scoreboard(source);
    json result = claims_result_head(component_actor("tolvenar_stack_arena"), nullptr,
                                     "exploratory_multi_run_aggregate", scoreboard.declared_digest);
    result["claims"] = {
        {"status", scoreboard.status},
        {"benchmark_id", scoreboard.benchmark_id},
        {"task_id", scoreboard.task_id},
        {"task_family", scoreboard.task_family},
        {"attempts_total", scoreboard.attempts_total},
        {"runs_total", scoreboard.runs_total},
        {"failure_receipts_total", scoreboard.failure_receipts_total},
        {"conclusive_failures_total", scoreboard.conclusive_failures_total},
        {"inconclusive_attempts_total", scoreboard.inconclusive_attempts_total},
        {"arrangements_total", scoreboard.arrangements_total},
        {"pareto_frontier_total", scoreboard.pareto_frontier_total},
        {"cost_included", scoreboard.cost_included},
        {"arrangement_attribution", "user_declared"},
        {"artifact_authorship_verified", false},
        {"cross_task_aggregation", false},
        {"raw_metrics_preserved", true},
        {"scientific_superiority_claimed", false},
        {"winner_declared", false},
    };
    add_derivation_blocks(result, "not_required_aggregate_only");
    return result;
}

Result<json> tolvenar_stack_compass_claims(const EvidenceSourceValidator& validate,
                                           const json& source) {
    TRY(validate(source));
    // The validator recompiled the compass from its embedded scoreboard, so
    // the lens lists are taken as they stand, with no bound of their own.
    const StackCompassRecord compass = read_stack_compass(source);
    // The actor is the compass, not the arena that the other three entries name.
    json result = claims_result_head(component_actor("tolvenar_stack_compass"), nullptr,
                                     "bounded_multi_lens_stack_decision", compass.declared_digest);
    // Two digests are in play: the head holds the compass's own, while source_scoreboard_sha256
    // names the scoreboard it was derived from. The five digest lists keep the order the record
    // gives them.
    json claims = {
        {"status", compass.status},
        {"benchmark_id", compass.benchmark_id},
        {"task_id", compass.task_id},
        {"task_family", compass.task_family},
        {"source_scoreboard_sha256", compass.scoreboard_digest},
        {"eligible_arrangements", compass.eligible_arrangements},
        {"excluded_arrangements", compass.excluded_arrangements},
        {"minimum_commitment_plan_digests", compass.minimum_commitment_plan_digests},
        {"fastest_plan_digests", compass.fastest_plan_digests},
        {"autonomy_plan_digests", compass.autonomy_plan_digests},
        {"reliability_plan_digests", compass.reliability_plan_digests},
        {"pareto_plan_digests", compass.pareto_plan_digests},
        {"arrangement_attribution", "user_declared"},
        {"artifact_authorship_verified", false},
        {"exact_versions_required", true},
        {"ties_preserved", true},
        {"lower_declared_commitment_passed_objective_gate",
         compass.lower_commitment_passed_objective_gate},
        {"more_expensive_not_proven_necessary_for_objective_pass",
         compass.more_expensive_not_proven_necessary},
    };
    // Sets each listed name to false after the measured claims are in place. A name that is also a
    // key above would lose its value here, so the two sets must stay apart.
    for (const char* fixed :
         {"overall_sufficiency_claimed", "reliability_equivalence_claimed",
          "hidden_composite_score_used", "human_finish_review_used",
          "subscription_purchase_recommended", "subscription_cancellation_recommended",
          "scientific_superiority_claimed", "winner_declared", "raw_metrics_stored",
          "raw_artifact_stored"})
        claims[fixed] = false;
    result["claims"] = std::move(claims);
    add_derivation_blocks(result, "not_required_read_only_derivation");
    return result;
}

} // namespace kelvanor
