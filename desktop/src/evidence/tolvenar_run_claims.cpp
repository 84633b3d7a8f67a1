/*
 * Turns owner documents into ledger claims along one path: run the owner's validator, read the
 * document into a typed record, build the head from actor, workstack, proof level and declared
 * digest, then merge the claims into it. The pilot, candidate and review arms also merge
 * execution, validation and human decision blocks. A failure inside a TRY leaves the function
 * before a result is built, so a caller gets either a whole entry or an error. Claim values are
 * either copied from the record or written as literals, and the literals stay the same whatever
 * the document says. No state is kept between calls.
 */
#include "evidence/tolvenar_run_claims.hpp"

#include "evidence/evidence_claim_rules.hpp"
#include "evidence/tolvenar_run_records.hpp"

#include <string>

namespace kelvanor {
namespace {

// Serves the two arms whose source is a run that took place; the finish review writes its own
// block because it starts nothing. The cost is an integer zero in both cases, so cost_status
// carries the difference: "not_incurred" for the pilot, "api_not_incurred_energy_not_measured" for
// the candidate.
json started_block(std::uint64_t latency_ms, std::string_view cost_status) {
    return {{"started", true},
            {"latency_ms", latency_ms},
            {"api_cost_eur", 0u},
            {"cost_status", cost_status}};
}

// Shared by the pilot and candidate arms, which reach it only after the validator has accepted the
// source. The finish review cannot use it, as it states independent_run_verification as false.
json verified_run() {
    return {{"source_contract_valid", true}, {"independent_run_verification", true}};
}

} // namespace

// Works on bytes, so a letter outside ASCII is refused: the bytes of its UTF-8 form lie outside
// the ranges tested below. An empty text fails on length, while the bare prefix "tv-" passes.
bool is_tolvenar_experiment_ref(std::string_view text) {
    if (text.size() < 3 || text.size() > 64 || !text.starts_with("tv-"))
        return false;
    for (const char c : text) {
        // The ranges are spelled out so that the answer does not depend on the locale and a
        // negative char is simply refused. The loop goes over the prefix again, which is harmless
        // because its three bytes are allowed.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

Result<json> tolvenar_isolation_claims(const EvidenceSourceValidator& validate,
                                       const json& source) {
    // Comes before any read, so a refused document yields the owner's message and not a complaint
    // about one of its fields.
    TRY(validate(source));
    const IsolationProbeRecord probe = read_isolation_probe_result(source);
    // The host is the one claim here with a closed list of values. The match is exact, so "Linux"
    // fails where "linux" passes, and the label becomes the start of the error message.
    const std::string host =
        TRY(copy_enum_claim(probe.host_environment, {"windows", "linux", "unsupported"},
                            "Environnement du préflight d'isolation"));
    json result = claims_result_head(component_actor("tolvenar_isolation"), nullptr,
                                     "signed_isolation_preflight", probe.declared_digest);
    // Backend and namespace findings come from the probe, and an absent backend becomes null. The
    // last two claims are literals: even a document that declares its worker ready gives
    // worker_execution_ready false, because a probe does not prove that a worker ran.
    result.update(json{
        {"claims",
         {{"host_environment", host},
          {"selected_backend", text_or_null(probe.selected_backend)},
          {"candidates_total", probe.candidates_total},
          {"isolation_backend_ready", probe.isolation_backend_ready},
          {"user_namespace_available", probe.user_namespace_available},
          {"mount_namespace_available", probe.mount_namespace_available},
          {"network_namespace_available", probe.network_namespace_available},
          {"pid_namespace_available", probe.pid_namespace_available},
          {"host_root_hidden_in_canary", probe.host_root_hidden_in_canary},
          {"worker_execution_ready", false},
          {"scientific_eligible", false}}},
    });
    return result;
}

Result<json> tolvenar_experiment_claims(const EvidenceSourceValidator& validate,
                                        const json& source) {
    // The three readiness flags below are copied from the record, but scores_computed and
    // winner_declared are fixed at false, since compiling an experiment produces neither.
    TRY(validate(source));
    const ExperimentRecord experiment = read_experiment_compile_result(source);
    // The checked id, not the raw one, goes into the head: " ws-9 " is recorded as "ws-9". This
    // check precedes the experiment id's, so when both are bad the workstack message is returned.
    const std::string workstack_id = TRY(check_ledger_workstack_id(experiment.workstack_id));
    // The test for presence must stay first, as it guards the dereference beside it and the one in
    // the claims. Unlike the workstack id, this id is never trimmed, so a space at either end
    // refuses it.
    if (!experiment.experiment_id || !is_tolvenar_experiment_ref(*experiment.experiment_id))
        return fail("Identifiant Tolvenar invalide pour Evidence Ledger.");
    json result = claims_result_head(component_actor("tolvenar"), workstack_id,
                                     "signed_benchmark_preflight", experiment.declared_digest);
    result.update(json{
        {"claims",
         {{"experiment_id", *experiment.experiment_id},
          {"benchmark_id", experiment.benchmark_id},
          {"benchmark_version", experiment.benchmark_version},
          {"claim_level", experiment.claim_level},
          {"candidate_stacks_total", experiment.candidate_stacks_total},
          {"seeds_total", experiment.seeds_total},
          {"protocol_ready", experiment.protocol_ready},
          {"exploratory_ready", experiment.exploratory_ready},
          {"scientific_ready", experiment.scientific_ready},
          {"scores_computed", false},
          {"winner_declared", false}}},
    });
    return result;
}

Result<json> tolvenar_reference_pilot_claims(const EvidenceSourceValidator& validate,
                                             const json& source) {
    TRY(validate(source));
    const ReferencePilotRecord pilot = read_reference_pilot_result(source);
    // The null workstack means that the entry is tied to no workstack; the pilot is identified by
    // pilot_id among the claims.
    json result = claims_result_head(component_actor("tolvenar_runner"), nullptr,
                                     "isolated_reference_run", pilot.declared_digest);
    // Latency is derived from the two durations that are also claimed, so the figures agree: 1200
    // ms for the worker and 300 ms for the evaluator give 1500. The verified flags are literals,
    // reached only once the validator has accepted the document.
    result.update(json{
        {"claims",
         {{"pilot_id", pilot.pilot_id},
          {"benchmark_id", pilot.benchmark_id},
          {"selected_backend", pilot.selected_backend},
          {"worker_kind", pilot.worker_kind},
          {"evaluator_kind", pilot.evaluator_kind},
          {"reference_runner_verified", true},
          {"independent_visible_evaluator_verified", true},
          {"candidate_stack_executed", false},
          {"hidden_suite_used", false},
          {"scientific_eligible", false},
          {"submission_digest", pilot.submission_digest},
          {"worker_duration_ms", pilot.worker_duration_ms},
          {"evaluator_duration_ms", pilot.evaluator_duration_ms}}},
        {"execution",
         started_block(latency_sum_claim({pilot.worker_duration_ms, pilot.evaluator_duration_ms}),
                       "not_incurred")},
        {"validation", verified_run()},
        {"human_decision", {{"status", "explicitly_confirmed_reference_pilot"}}},
    });
    return result;
}

Result<json> tolvenar_ollama_candidate_claims(const EvidenceSourceValidator& validate,
                                              const json& source) {
    TRY(validate(source));
    const OllamaCandidateRecord run = read_ollama_candidate_result(source);
    json result =
        claims_result_head(component_actor("tolvenar_candidate_runner"), nullptr,
                           "isolated_visible_and_hidden_holdout_candidate", run.declared_digest);
    // Four stages make up the latency, for example 41000 + 350 + 6200 + 5100 = 52650 ms. A stage
    // added to the claims must also be added to that sum; eval_count is no duration and stays out.
    // The false literals bound what the true ones assert: the hidden suite was used, yet its
    // observations are not returned and the run is not scientifically eligible.
    result.update(json{
        {"claims",
         {{"run_id", run.run_id},
          {"benchmark_id", run.benchmark_id},
          {"candidate_id", run.candidate_id},
          {"model_ref", run.model_ref},
          {"runtime", run.runtime},
          {"selected_backend", run.selected_backend},
          {"candidate_generation_verified", true},
          {"candidate_submission_structure_verified", true},
          {"visible_browser_execution_verified", true},
          {"gameplay_verified", true},
          {"public_generation_prompt_only", true},
          {"visible_contract_public", true},
          {"visible_seeds_total", run.visible_seeds_total},
          {"visible_viewports_total", run.visible_viewports_total},
          {"visible_checks_passed", run.visible_checks_passed},
          {"screenshots_total", run.screenshots_total},
          {"hidden_suite_used", true},
          {"hidden_evaluator_verified", true},
          {"hidden_seeds_total", run.hidden_seeds_total},
          {"hidden_checks_passed", run.hidden_checks_passed},
          {"hidden_observations_returned", false},
          {"holdout_check_families_public_in_source", true},
          {"same_user_vault_isolation_enforced", false},
          {"scientific_eligible", false},
          {"winner_declared", false},
          {"submission_digest", run.submission_digest},
          {"generation_duration_ms", run.generation_duration_ms},
          {"evaluator_duration_ms", run.evaluator_duration_ms},
          {"browser_evaluator_duration_ms", run.browser_evaluator_duration_ms},
          {"hidden_evaluator_duration_ms", run.hidden_evaluator_duration_ms},
          {"eval_count", run.eval_count}}},
        {"execution",
         started_block(latency_sum_claim({run.generation_duration_ms, run.evaluator_duration_ms,
                                          run.browser_evaluator_duration_ms,
                                          run.hidden_evaluator_duration_ms}),
                       "api_not_incurred_energy_not_measured")},
        {"validation", verified_run()},
        {"human_decision", {{"status", "explicitly_confirmed_local_candidate"}}},
    });
    return result;
}

Result<json> tolvenar_finish_review_claims(const EvidenceSourceValidator& validate,
                                           const json& source) {
    TRY(validate(source));
    const FinishReviewRecord review = read_finish_review(source);
    // Scores are copied as the review holds them: their consistency is the
    // owner's validator's business, and no text of the review is copied.
    json claims = {
        {"review_id", review.review_id},
        {"source_run_id", review.run_id},
        {"source_run_integrity_sha256", review.run_integrity_digest},
        {"plan_digest", review.plan_digest},
        {"artifact_digest", review.artifact_digest},
        {"benchmark_id", review.benchmark_id},
        {"task_id", review.task_id},
        {"task_family", review.task_family},
        {"objective_checks_passed", review.objective_checks_passed},
        {"objective_checks_total", review.objective_checks_total},
        {"review_scope", review.scope},
        {"review_method", review.method},
        {"owner_finish_mean_tenths", review.owner_finish_mean_tenths},
        {"owner_finish_band", review.owner_finish_band},
    };
    // Names and scores are paired by position, so the record must hold its axes in the order of
    // kFinishReviewAxes. Reordering one without the other would file a score under the wrong axis
    // without any error.
    for (std::size_t i = 0; i < kFinishReviewAxes.size(); ++i)
        claims[std::string(kFinishReviewAxes[i])] = review.axes[i];
    // These denials are written for every review and not read from it. They keep an owner's
    // opinion from being taken for a blind, independent or comparable measurement.
    for (const char* fixed : {"blind_review", "independent_reviewer", "objective_score_modified",
                              "scoreboard_quality_modified", "comparison_eligible",
                              "pareto_eligible", "scientific_eligible", "winner_declared",
                              "raw_artifact_stored", "screenshot_stored", "free_text_stored"})
        claims[fixed] = false;
    // The actor is the local owner, a human operator, where the other arms name a component.
    json result = claims_result_head(local_owner_actor(), nullptr, "structured_owner_finish_review",
                                     review.declared_digest);
    // The claims are moved here, so anything added to them must come before this point. A review
    // runs nothing, hence started is false with zero latency, and the source contract is valid
    // although no run was independently verified.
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
