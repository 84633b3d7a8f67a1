/*
 * Flattens the probe, experiment, pilot, candidate and finish review documents into plain records,
 * one reader for each document. The claim helper picked for a field decides what a missing or
 * mistyped member becomes: an empty optional for a checked text, null for a value copied whole,
 * false for an absent flag, 0 for a count or a list size. The readers return no error, so a
 * refusal has to come from the validation before them or from the arm that uses the record. They
 * share no state and can be called in any order.
 */
#include "evidence/tolvenar_run_records.hpp"

#include "evidence/evidence_claim_rules.hpp"

namespace kelvanor {

// The two texts become empty optionals when the member is not a string, which lets the arm tell a
// bad value from a good one. The flags are json, not bool: a source that holds the text "true"
// keeps that text here, and only an absent flag turns into false. Code that branches on one of
// them must allow for a value of another type.
IsolationProbeRecord read_isolation_probe_result(const json& result) {
    return {
        .host_environment = text_claim(result, "/host_environment"),
        .selected_backend = text_claim(result, "/selected_backend"),
        .candidates_total = list_length_claim(result, "/candidates"),
        .isolation_backend_ready = copy_flag_claim(result, "/readiness/isolation_backend_ready"),
        .user_namespace_available =
            copy_flag_claim(result, "/capabilities/user_namespace_available"),
        .mount_namespace_available =
            copy_flag_claim(result, "/capabilities/mount_namespace_available"),
        .network_namespace_available =
            copy_flag_claim(result, "/capabilities/network_namespace_available"),
        .pid_namespace_available = copy_flag_claim(result, "/capabilities/pid_namespace_available"),
        .host_root_hidden_in_canary =
            copy_flag_claim(result, "/capabilities/host_root_hidden_in_canary"),
        .declared_digest = declared_digest_claim(result),
    };
}

// Only the two identifiers are read as checked texts; the benchmark and the claim level are copied
// as found. Both totals are list lengths, so a protocol whose "seeds" is the number 3 instead of a
// list of three gives 0, not 3.
ExperimentRecord read_experiment_compile_result(const json& result) {
    return {
        .workstack_id = text_claim(result, "/experiment/workstack_ref/workstack_id"),
        .experiment_id = text_claim(result, "/experiment/experiment_id"),
        .benchmark_id = copy_claim(result, "/experiment/benchmark/id"),
        .benchmark_version = copy_claim(result, "/experiment/benchmark/version"),
        .claim_level = copy_claim(result, "/experiment/claim_level"),
        .candidate_stacks_total = list_length_claim(result, "/experiment/candidate_stacks"),
        .seeds_total = list_length_claim(result, "/experiment/protocol/seeds"),
        .protocol_ready = copy_flag_claim(result, "/experiment/readiness/protocol_ready"),
        .exploratory_ready = copy_flag_claim(result, "/experiment/readiness/exploratory_ready"),
        .scientific_ready = copy_flag_claim(result, "/experiment/readiness/scientific_ready"),
        .declared_digest = declared_digest_claim(result),
    };
}

// Durations are accepted as whole counts only: 1200 is kept, while 1200.0, -300 and "1200" all
// read as 0. A 0 here therefore does not tell a missing duration from a measured zero.
ReferencePilotRecord read_reference_pilot_result(const json& result) {
    return {
        .pilot_id = copy_member_claim(result, "pilot_id"),
        .selected_backend = copy_member_claim(result, "selected_backend"),
        .benchmark_id = copy_claim(result, "/benchmark/id"),
        .worker_kind = copy_claim(result, "/worker/kind"),
        .evaluator_kind = copy_claim(result, "/evaluator/kind"),
        .submission_digest = copy_claim(result, "/evaluator/submission_digest"),
        .worker_duration_ms = count_claim(result, "/worker/duration_ms"),
        .evaluator_duration_ms = count_claim(result, "/evaluator/duration_ms"),
        .declared_digest = declared_digest_claim(result),
    };
}

// The visible_ fields come from "/browser_evaluator" and the hidden_ fields from
// "/hidden_evaluator", where the passed checks are named private_checks_passed. Three evaluator
// durations are kept apart and not summed. The submission digest sits under "/submission" here,
// not under "/evaluator" as in the pilot's result.
OllamaCandidateRecord read_ollama_candidate_result(const json& result) {
    return {
        .run_id = copy_member_claim(result, "run_id"),
        .selected_backend = copy_member_claim(result, "selected_backend"),
        .benchmark_id = copy_claim(result, "/benchmark/id"),
        .candidate_id = copy_claim(result, "/candidate/candidate_id"),
        .model_ref = copy_claim(result, "/candidate/model_ref"),
        .runtime = copy_claim(result, "/candidate/runtime"),
        .submission_digest = copy_claim(result, "/submission/digest"),
        .visible_seeds_total = count_claim(result, "/browser_evaluator/seeds_total"),
        .visible_viewports_total = count_claim(result, "/browser_evaluator/viewports_total"),
        .visible_checks_passed = count_claim(result, "/browser_evaluator/checks_passed"),
        .screenshots_total = list_length_claim(result, "/browser_evaluator/screenshots"),
        .hidden_seeds_total = count_claim(result, "/hidden_evaluator/hidden_seeds_total"),
        .hidden_checks_passed = count_claim(result, "/hidden_evaluator/private_checks_passed"),
        .generation_duration_ms = count_claim(result, "/generation/duration_ms"),
        .evaluator_duration_ms = count_claim(result, "/evaluator/duration_ms"),
        .browser_evaluator_duration_ms = count_claim(result, "/browser_evaluator/duration_ms"),
        .hidden_evaluator_duration_ms = count_claim(result, "/hidden_evaluator/duration_ms"),
        .eval_count = count_claim(result, "/generation/eval_count"),
        .declared_digest = declared_digest_claim(result),
    };
}

// Built as a named value instead of returned directly because the axes need a loop; until that
// loop runs they are all 0 from the member's own initializer.
FinishReviewRecord read_finish_review(const json& review) {
    FinishReviewRecord read{
        .review_id = copy_member_claim(review, "review_id"),
        .run_id = copy_claim(review, "/source_ref/run_id"),
        .run_integrity_digest = copy_claim(review, "/source_ref/run_integrity_digest"),
        .plan_digest = copy_claim(review, "/source_ref/plan_digest"),
        .artifact_digest = copy_claim(review, "/source_ref/artifact_digest"),
        .benchmark_id = copy_claim(review, "/source_ref/benchmark_id"),
        .task_id = copy_claim(review, "/source_ref/task_id"),
        .task_family = copy_claim(review, "/source_ref/task_family"),
        .objective_checks_passed = count_claim(review, "/source_ref/objective_checks_passed"),
        .objective_checks_total = count_claim(review, "/source_ref/objective_checks_total"),
        .scope = copy_claim(review, "/assessment/scope"),
        .method = copy_claim(review, "/assessment/method"),
        .owner_finish_mean_tenths = count_claim(review, "/assessment/owner_finish_mean_tenths"),
        .owner_finish_band = copy_claim(review, "/assessment/owner_finish_band"),
        .declared_digest = declared_digest_claim(review),
    };
    // The slot number comes from kFinishReviewAxes, so slot 3 is read from
    // "/assessment/axes/mobile_finish" whatever the key order of the document. Reordering that
    // array changes the meaning of every slot for the code that uses the record. The name is
    // turned into a std::string first because a string_view does not join to a literal with +.
    for (std::size_t i = 0; i < kFinishReviewAxes.size(); ++i)
        read.axes[i] = count_claim(review, "/assessment/axes/" + std::string(kFinishReviewAxes[i]));
    return read;
}

} // namespace kelvanor
