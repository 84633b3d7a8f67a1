/*
 * Builds ready-made test input for the attempt documents, from the consent and the compiled plan
 * up to the finished run result or receipt. Each step feeds the next: the plan goes into the
 * request, the request's observations are validated into a cost, and both go to the real
 * assemblers. The clock, durations and record times are fixed numbers, so a test can compare
 * against them.
 */
#pragma once
// A request around a plan compiled from the embedded tasks, for the attempt
// documents and the import that builds them.
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"
#include "tolvenar_stack_arena/stack_plan_compile.hpp"
#include "tolvenar_stack_arena/stack_plan_fixture.hpp"
#include "tolvenar_stack_arena/stack_run_request.hpp"

#include <string>

namespace kelvanor::test {

// The error text, or "" for success (this library's expected has no error_or).
template <class R> std::string error_of(const R& result) {
    // The error is read only on failure, so one comparison with "" covers both outcomes.
    return result ? std::string() : result.error();
}

inline json import_consent() {
    return json{{"scope", "guided_stack_artifact_import_v1"},
                {"confirmed", true},
                {"folder_selected_by_user", true},
                {"artifact_copy_allowed", true},
                {"generated_code_execution_allowed", true},
                {"hidden_holdout_allowed_after_artifact_freeze", true},
                {"subscription_automation_allowed", false},
                {"network_access_allowed", false},
                {"publish_allowed", false}};
}

// The result is dereferenced without a test, so the receipt passed in must let the plan compile.
// The clock is pinned, 100 seconds before the request's stopwatch starts.
inline json compiled_stack_plan(const std::optional<json>& receipt = sealed_suite_receipt()) {
    return *compile_stack_plan_core(stack_request(), receipt, builtin_arena_task_sources(),
                                    [] { return 1700000000000u; });
}

inline EvaluateTolvenarStackArtifactRequest stack_run_request(json plan = compiled_stack_plan()) {
    EvaluateTolvenarStackArtifactRequest request;
    request.schema = std::string(kStackRunRequestSchema);
    request.stack_plan = std::move(plan);
    // 1700001900000 - 1700000100000 = 1800000 ms, or 30 minutes, well inside the range the
    // validators accept.
    request.timing = {1700000100000, 1700001900000};
    request.autonomy = {2, 0, 5};
    request.cost_observation.quota_unit = "credits";
    request.cost_observation.api_overage_eur = 0.35;
    request.consent = import_consent();
    return request;
}

// The import's own documents for `request` as if every evaluator had
// answered: an accepted run result, or a failure receipt of `failure`.
inline json accepted_run_document(const EvaluateTolvenarStackArtifactRequest& request,
                                  const std::string& run_id) {
    const json cost = validate_run_observations(request).value();
    // The browser's 39 checks and the 5 private ones, with the 7 static checks the assembler
    // writes itself, make its total of 51.
    return assemble_stack_run_result(
               request, run_id, 61000, cost,
               json{{"submission_bytes", 20480},
                    {"submission_digest", std::string(64, 'a')},
                    {"static_duration_ms", 812},
                    {"browser",
                     {{"checks_passed", 39}, {"checks_total", 39}, {"viewports_total", 3}}},
                    {"hidden", {{"private_checks_passed", 5}, {"private_checks_total", 5}}}},
               98)
        .value();
}
inline Result<json> failure_receipt_document(const EvaluateTolvenarStackArtifactRequest& request,
                                             const std::string& attempt_id,
                                             const StackEvaluationFailure& failure) {
    // Unlike the accepted document, errors are passed on here, so a test can read a refusal. The
    // elapsed time repeats the request's 30 minutes by hand, and the empty artifact leaves digest
    // and size null.
    const json cost = TRY(validate_run_observations(request));
    return emit_stack_attempt(request, attempt_id, 1800000, 4200, cost, {}, failure, 99);
}

} // namespace kelvanor::test
