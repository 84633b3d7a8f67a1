/*
 * Supplies finish review requests for the tests in two forms, the decoded struct and the JSON of
 * the page. Both wrap a run result from sealed_run_result and by default carry the same grades, 3,
 * 3, 3, 3 and 4, with the five acknowledgements given. A test passes its own run result when it
 * needs an altered one.
 */
#pragma once
// A sealed run result made by the import's own assembly, and finish review
// requests around it, for the review's tests and the command's road.
#include "tolvenar_stack_arena/stack_attempt_fixture.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"
#include "tolvenar_stack_arena/tolvenar_finish_review.hpp"

#include <array>
#include <cstdint>

namespace kelvanor::test {

// The request, record and observations must stay acceptable to the assembly, because its results
// are dereferenced without a check.
inline json sealed_run_result() {
    const EvaluateTolvenarStackArtifactRequest request = stack_run_request();
    const json record = {
        {"submission_bytes", 20480},
        {"submission_digest", std::string(64, 'a')},
        {"static_duration_ms", 812},
        {"browser", {{"checks_passed", 39}, {"checks_total", 39}, {"viewports_total", 3}}},
        {"hidden", {{"private_checks_passed", 5}, {"private_checks_total", 5}}}};
    // The id, duration and time are literals, so a test may call this twice and still compare the
    // two receipts for equality.
    return *assemble_stack_run_result(request, "tvsr-0123456789abcdef01234567", 61000,
                                      *validate_run_observations(request), record,
                                      1'785'000'000'000);
}

// The default grades sum to 16, a mean of 3.2, which the receipt holds as 32 tenths.
inline RecordTolvenarFinishReviewRequest
finish_request(std::array<std::uint8_t, 5> grades = {3, 3, 3, 3, 4},
               json run_result = sealed_run_result()) {
    RecordTolvenarFinishReviewRequest request;
    request.schema = std::string(kFinishReviewRequestSchema);
    request.run_result = std::move(run_result);
    request.rubric = {grades[0], grades[1], grades[2], grades[3], grades[4]};
    request.acknowledgements = {true, true, true, true, true};
    return request;
}

// The request as the page sends it.
inline json finish_request_json(const json& run_result = sealed_run_result()) {
    // The decoder refuses unknown and missing members alike, so this object must name just the
    // members of the request.
    return {{"schema", kFinishReviewRequestSchema},
            {"run_result", run_result},
            {"rubric",
             {{"visual_coherence", 3},
              {"interaction_clarity", 3},
              {"desktop_finish", 3},
              {"mobile_finish", 3},
              {"perceived_responsiveness", 4}}},
            {"acknowledgements",
             {{"artifact_opened_by_owner", true},
              {"desktop_view_checked", true},
              {"mobile_view_checked", true},
              {"subjective_non_blind_review_understood", true},
              {"objective_score_unchanged", true}}}};
}

} // namespace kelvanor::test
