#include "evidence/tolvenar_stack_claims.hpp"

#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_claim_rules.hpp"

#include <string>

namespace kelvanor {
namespace {

const std::vector<std::string_view> kLanes = {"local", "hybrid", "subscription"};

// The claims a run and a failure receipt share, read the same way.
json attempt_claims(const json& source, const std::string& lane) {
    return {
        {"plan_id", copy_claim(source, "/plan_ref/plan_id")},
        {"plan_digest", copy_claim(source, "/plan_ref/plan_digest")},
        {"lane", lane},
        {"benchmark_id", copy_claim(source, "/benchmark/id")},
        {"task_id", copy_claim(source, "/task/id")},
        {"task_family", copy_claim(source, "/task/task_family")},
        {"artifact_digest", copy_claim(source, "/artifact/digest")},
        {"elapsed_ms", count_claim(source, "/timing/elapsed_ms")},
        {"semantic_interventions", count_claim(source, "/autonomy/semantic_interventions")},
        {"manual_edits", count_claim(source, "/autonomy/manual_edits")},
        {"permission_clicks", count_claim(source, "/autonomy/permission_clicks")},
        {"marginal_cost_complete", copy_flag_claim(source, "/cost/marginal_cost_complete")},
        {"known_marginal_components_eur",
         copy_claim(source, "/cost/known_marginal_components_eur")},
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
void add_attempt_blocks(json& result, const json& source) {
    result["execution"] = {{"started", true},
                           {"latency_ms", count_claim(source, "/timing/evaluation_ms")},
                           {"api_cost_eur", copy_claim(source, "/cost/api_overage_eur")},
                           {"cost_status", "declared_observation_with_unknowns_preserved"}};
    result["validation"] = {{"source_contract_valid", true},
                            {"independent_run_verification", true}};
    result["human_decision"] = {{"status", "explicitly_selected_and_confirmed_in_native_ui"}};
}

// Scoreboards and compasses only derive from recorded attempts.
void add_derivation_blocks(json& result, std::string_view decision) {
    result["execution"] = {{"started", false},
                           {"latency_ms", 0u},
                           {"api_cost_eur", 0u},
                           {"cost_status", "not_incurred"}};
    result["validation"] = {{"source_contract_valid", true},
                            {"independent_run_verification", false}};
    result["human_decision"] = {{"status", decision}};
}

} // namespace

Result<json> tolvenar_stack_run_claims(const EvidenceSourceValidator& validate,
                                       const json& source) {
    TRY(validate(source));
    const std::string lane =
        TRY(copy_enum_claim(source, "/plan_ref/lane", kLanes, "Lane Tolvenar Stack Arena"));
    json result = claims_result_head(component_actor("tolvenar_stack_arena"), nullptr,
                                     "isolated_imported_artifact_run", source);
    json claims = attempt_claims(source, lane);
    claims["run_id"] = copy_member_claim(source, "run_id");
    claims["objective_checks_total"] = count_claim(source, "/quality/objective_checks_total");
    claims["objective_checks_passed"] = count_claim(source, "/quality/objective_checks_passed");
    claims["unknown_components_total"] = list_length_claim(source, "/cost/unknown_components");
    claims["hidden_holdout_used"] = true;
    result["claims"] = std::move(claims);
    add_attempt_blocks(result, source);
    return result;
}

Result<json> tolvenar_stack_failure_claims(const EvidenceSourceValidator& validate,
                                           const json& source) {
    TRY(validate(source));
    const std::string lane =
        TRY(copy_enum_claim(source, "/plan_ref/lane", kLanes, "Lane du recu d'echec Tolvenar"));
    const std::string outcome =
        TRY(copy_enum_claim(source, "/outcome/status",
                            {"conclusive_artifact_failure", "inconclusive_evaluation_failure"},
                            "Issue du recu d'echec Tolvenar"));
    const json* flag = find_json_pointer(source, "/outcome/conclusive");
    const bool conclusive = flag && flag->is_boolean() && flag->get<bool>();

    json result = claims_result_head(component_actor("tolvenar_stack_arena"), nullptr,
                                     conclusive ? "bounded_conclusive_artifact_failure"
                                                : "bounded_inconclusive_evaluation_failure",
                                     source);
    json claims = attempt_claims(source, lane);
    claims["attempt_id"] = copy_member_claim(source, "attempt_id");
    claims["outcome"] = outcome;
    claims["stage"] = copy_claim(source, "/outcome/stage");
    claims["reason_code"] = copy_claim(source, "/outcome/reason_code");
    claims["conclusive"] = conclusive;
    claims["reliability_denominator_eligible"] =
        copy_flag_claim(source, "/readiness/reliability_denominator_eligible");
    claims["comparison_eligible"] = false;
    claims["raw_error_stored"] = false;
    result["claims"] = std::move(claims);
    add_attempt_blocks(result, source);
    return result;
}

Result<json> tolvenar_stack_scoreboard_claims(const EvidenceSourceValidator& validate,
                                              const json& source) {
    TRY(validate(source));
    json result = claims_result_head(component_actor("tolvenar_stack_arena"), nullptr,
                                     "exploratory_multi_run_aggregate", source);
    result["claims"] = {
        {"status", copy_member_claim(source, "status")},
        {"benchmark_id", copy_claim(source, "/benchmark/id")},
        {"task_id", copy_claim(source, "/task/id")},
        {"task_family", copy_claim(source, "/task/task_family")},
        {"attempts_total", count_claim(source, "/attempts_total")},
        {"runs_total", count_claim(source, "/runs_total")},
        {"failure_receipts_total", count_claim(source, "/failure_receipts_total")},
        {"conclusive_failures_total", count_claim(source, "/conclusive_failures_total")},
        {"inconclusive_attempts_total", count_claim(source, "/inconclusive_attempts_total")},
        {"arrangements_total", list_length_claim(source, "/arrangements")},
        {"pareto_frontier_total", list_length_claim(source, "/pareto/frontier_plan_digests")},
        {"cost_included", copy_flag_claim(source, "/pareto/cost_included")},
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
    const json* pareto = find_json_pointer(source, "/lenses/pareto_shortlist/plan_digests");
    json result = claims_result_head(component_actor("tolvenar_stack_compass"), nullptr,
                                     "bounded_multi_lens_stack_decision", source);
    json claims = {
        {"status", copy_member_claim(source, "status")},
        {"benchmark_id", copy_claim(source, "/scope/benchmark_id")},
        {"task_id", copy_claim(source, "/scope/task_id")},
        {"task_family", copy_claim(source, "/scope/task_family")},
        {"source_scoreboard_sha256", copy_claim(source, "/source_ref/scoreboard_digest")},
        {"eligible_arrangements", count_claim(source, "/readiness/eligible_arrangements")},
        {"excluded_arrangements", count_claim(source, "/readiness/excluded_arrangements")},
        {"minimum_commitment_plan_digests",
         collect_lens_plan_digests(source, "minimum_declared_monthly_commitment")},
        {"fastest_plan_digests", collect_lens_plan_digests(source, "fastest_wall_clock")},
        {"autonomy_plan_digests", collect_lens_plan_digests(source, "highest_autonomy")},
        {"reliability_plan_digests",
         collect_lens_plan_digests(source, "highest_observed_reliability")},
        {"pareto_plan_digests", pareto ? *pareto : json::array()},
        {"arrangement_attribution", "user_declared"},
        {"artifact_authorship_verified", false},
        {"exact_versions_required", true},
        {"ties_preserved", true},
        {"lower_declared_commitment_passed_objective_gate",
         copy_flag_claim(source, "/anti_fomo/lower_declared_commitment_passed_objective_gate")},
        {"more_expensive_not_proven_necessary_for_objective_pass",
         copy_flag_claim(source,
                         "/anti_fomo/more_expensive_not_proven_necessary_for_objective_pass")},
    };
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
