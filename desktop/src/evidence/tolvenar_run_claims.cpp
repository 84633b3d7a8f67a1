#include "evidence/tolvenar_run_claims.hpp"

#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_claim_rules.hpp"

#include <string>

namespace kelvanor {
namespace {

json started_block(std::uint64_t latency_ms, std::string_view cost_status) {
    return {{"started", true},
            {"latency_ms", latency_ms},
            {"api_cost_eur", 0u},
            {"cost_status", cost_status}};
}

json verified_run() {
    return {{"source_contract_valid", true}, {"independent_run_verification", true}};
}

} // namespace

bool is_tolvenar_experiment_ref(std::string_view text) {
    if (text.size() < 3 || text.size() > 64 || !text.starts_with("tv-"))
        return false;
    for (const char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

Result<json> tolvenar_isolation_claims(const EvidenceSourceValidator& validate,
                                       const json& source) {
    TRY(validate(source));
    const std::string host =
        TRY(copy_enum_claim(source, "/host_environment", {"windows", "linux", "unsupported"},
                            "Environnement du préflight d'isolation"));
    const json backend = copy_member_claim(source, "selected_backend");
    json result = claims_result_head(component_actor("tolvenar_isolation"), nullptr,
                                     "signed_isolation_preflight", source);
    result.update(json{
        {"claims",
         {{"host_environment", host},
          {"selected_backend", backend.is_string() ? backend : json(nullptr)},
          {"candidates_total", list_length_claim(source, "/candidates")},
          {"isolation_backend_ready",
           copy_flag_claim(source, "/readiness/isolation_backend_ready")},
          {"user_namespace_available",
           copy_flag_claim(source, "/capabilities/user_namespace_available")},
          {"mount_namespace_available",
           copy_flag_claim(source, "/capabilities/mount_namespace_available")},
          {"network_namespace_available",
           copy_flag_claim(source, "/capabilities/network_namespace_available")},
          {"pid_namespace_available",
           copy_flag_claim(source, "/capabilities/pid_namespace_available")},
          {"host_root_hidden_in_canary",
           copy_flag_claim(source, "/capabilities/host_root_hidden_in_canary")},
          {"worker_execution_ready", false},
          {"scientific_eligible", false}}},
    });
    return result;
}

Result<json> tolvenar_experiment_claims(const EvidenceSourceValidator& validate,
                                        const json& source) {
    TRY(validate(source));
    const std::string workstack_id =
        TRY(check_ledger_workstack_id(source, "/experiment/workstack_ref/workstack_id"));
    const json* experiment_id = find_json_pointer(source, "/experiment/experiment_id");
    if (!experiment_id || !experiment_id->is_string() ||
        !is_tolvenar_experiment_ref(experiment_id->get_ref<const std::string&>()))
        return fail("Identifiant Tolvenar invalide pour Evidence Ledger.");
    json result = claims_result_head(component_actor("tolvenar"), workstack_id,
                                     "signed_benchmark_preflight", source);
    result.update(json{
        {"claims",
         {{"experiment_id", *experiment_id},
          {"benchmark_id", copy_claim(source, "/experiment/benchmark/id")},
          {"benchmark_version", copy_claim(source, "/experiment/benchmark/version")},
          {"claim_level", copy_claim(source, "/experiment/claim_level")},
          {"candidate_stacks_total", list_length_claim(source, "/experiment/candidate_stacks")},
          {"seeds_total", list_length_claim(source, "/experiment/protocol/seeds")},
          {"protocol_ready", copy_flag_claim(source, "/experiment/readiness/protocol_ready")},
          {"exploratory_ready", copy_flag_claim(source, "/experiment/readiness/exploratory_ready")},
          {"scientific_ready", copy_flag_claim(source, "/experiment/readiness/scientific_ready")},
          {"scores_computed", false},
          {"winner_declared", false}}},
    });
    return result;
}

Result<json> tolvenar_reference_pilot_claims(const EvidenceSourceValidator& validate,
                                             const json& source) {
    TRY(validate(source));
    json result = claims_result_head(component_actor("tolvenar_runner"), nullptr,
                                     "isolated_reference_run", source);
    result.update(json{
        {"claims",
         {{"pilot_id", copy_member_claim(source, "pilot_id")},
          {"benchmark_id", copy_claim(source, "/benchmark/id")},
          {"selected_backend", copy_member_claim(source, "selected_backend")},
          {"worker_kind", copy_claim(source, "/worker/kind")},
          {"evaluator_kind", copy_claim(source, "/evaluator/kind")},
          {"reference_runner_verified", true},
          {"independent_visible_evaluator_verified", true},
          {"candidate_stack_executed", false},
          {"hidden_suite_used", false},
          {"scientific_eligible", false},
          {"submission_digest", copy_claim(source, "/evaluator/submission_digest")},
          {"worker_duration_ms", count_claim(source, "/worker/duration_ms")},
          {"evaluator_duration_ms", count_claim(source, "/evaluator/duration_ms")}}},
        {"execution",
         started_block(latency_sum_claim(source, {"/worker/duration_ms", "/evaluator/duration_ms"}),
                       "not_incurred")},
        {"validation", verified_run()},
        {"human_decision", {{"status", "explicitly_confirmed_reference_pilot"}}},
    });
    return result;
}

Result<json> tolvenar_ollama_candidate_claims(const EvidenceSourceValidator& validate,
                                              const json& source) {
    TRY(validate(source));
    json result = claims_result_head(component_actor("tolvenar_candidate_runner"), nullptr,
                                     "isolated_visible_and_hidden_holdout_candidate", source);
    result.update(json{
        {"claims",
         {{"run_id", copy_member_claim(source, "run_id")},
          {"benchmark_id", copy_claim(source, "/benchmark/id")},
          {"candidate_id", copy_claim(source, "/candidate/candidate_id")},
          {"model_ref", copy_claim(source, "/candidate/model_ref")},
          {"runtime", copy_claim(source, "/candidate/runtime")},
          {"selected_backend", copy_member_claim(source, "selected_backend")},
          {"candidate_generation_verified", true},
          {"candidate_submission_structure_verified", true},
          {"visible_browser_execution_verified", true},
          {"gameplay_verified", true},
          {"public_generation_prompt_only", true},
          {"visible_contract_public", true},
          {"visible_seeds_total", count_claim(source, "/browser_evaluator/seeds_total")},
          {"visible_viewports_total", count_claim(source, "/browser_evaluator/viewports_total")},
          {"visible_checks_passed", count_claim(source, "/browser_evaluator/checks_passed")},
          {"screenshots_total", list_length_claim(source, "/browser_evaluator/screenshots")},
          {"hidden_suite_used", true},
          {"hidden_evaluator_verified", true},
          {"hidden_seeds_total", count_claim(source, "/hidden_evaluator/hidden_seeds_total")},
          {"hidden_checks_passed", count_claim(source, "/hidden_evaluator/private_checks_passed")},
          {"hidden_observations_returned", false},
          {"holdout_check_families_public_in_source", true},
          {"same_user_vault_isolation_enforced", false},
          {"scientific_eligible", false},
          {"winner_declared", false},
          {"submission_digest", copy_claim(source, "/submission/digest")},
          {"generation_duration_ms", count_claim(source, "/generation/duration_ms")},
          {"evaluator_duration_ms", count_claim(source, "/evaluator/duration_ms")},
          {"browser_evaluator_duration_ms", count_claim(source, "/browser_evaluator/duration_ms")},
          {"hidden_evaluator_duration_ms", count_claim(source, "/hidden_evaluator/duration_ms")},
          {"eval_count", count_claim(source, "/generation/eval_count")}}},
        {"execution", started_block(latency_sum_claim(source, {"/generation/duration_ms",
                                                               "/evaluator/duration_ms",
                                                               "/browser_evaluator/duration_ms",
                                                               "/hidden_evaluator/duration_ms"}),
                                    "api_not_incurred_energy_not_measured")},
        {"validation", verified_run()},
        {"human_decision", {{"status", "explicitly_confirmed_local_candidate"}}},
    });
    return result;
}

Result<json> tolvenar_finish_review_claims(const EvidenceSourceValidator& validate,
                                           const json& source) {
    TRY(validate(source));
    // Scores are copied as the review holds them: their consistency is the
    // owner's validator's business, and no text of the review is copied.
    json claims = {
        {"review_id", copy_member_claim(source, "review_id")},
        {"source_run_id", copy_claim(source, "/source_ref/run_id")},
        {"source_run_integrity_sha256", copy_claim(source, "/source_ref/run_integrity_digest")},
        {"plan_digest", copy_claim(source, "/source_ref/plan_digest")},
        {"artifact_digest", copy_claim(source, "/source_ref/artifact_digest")},
        {"benchmark_id", copy_claim(source, "/source_ref/benchmark_id")},
        {"task_id", copy_claim(source, "/source_ref/task_id")},
        {"task_family", copy_claim(source, "/source_ref/task_family")},
        {"objective_checks_passed", count_claim(source, "/source_ref/objective_checks_passed")},
        {"objective_checks_total", count_claim(source, "/source_ref/objective_checks_total")},
        {"review_scope", copy_claim(source, "/assessment/scope")},
        {"review_method", copy_claim(source, "/assessment/method")},
        {"owner_finish_mean_tenths", count_claim(source, "/assessment/owner_finish_mean_tenths")},
        {"owner_finish_band", copy_claim(source, "/assessment/owner_finish_band")},
    };
    for (const std::string_view axis : {"visual_coherence", "interaction_clarity", "desktop_finish",
                                        "mobile_finish", "perceived_responsiveness"})
        claims[std::string(axis)] = count_claim(source, "/assessment/axes/" + std::string(axis));
    for (const char* fixed : {"blind_review", "independent_reviewer", "objective_score_modified",
                              "scoreboard_quality_modified", "comparison_eligible",
                              "pareto_eligible", "scientific_eligible", "winner_declared",
                              "raw_artifact_stored", "screenshot_stored", "free_text_stored"})
        claims[fixed] = false;
    json result =
        claims_result_head(local_owner_actor(), nullptr, "structured_owner_finish_review", source);
    result.update(json{
        {"claims", std::move(claims)},
        {"execution",
         {{"started", false},
          {"latency_ms", 0u},
          {"api_cost_eur", 0u},
          {"cost_status", "not_incurred"}}},
        {"validation", {{"source_contract_valid", true}, {"independent_run_verification", false}}},
        {"human_decision",
         {{"status", "structured_owner_finish_recorded"},
          {"native_ui", true},
          {"scope", "owner_observed_artifact_finish_v1"}}},
    });
    return result;
}

} // namespace kelvanor
