#pragma once
// The owner's finish review of an accepted stack run: five grades from 0 to
// 4 and five acknowledged limits, confirmed in a native dialog, turned into
// a sealed receipt that claims little (subjective, non-blind, single) and
// changes no score. Nothing is stored here: the receipt exists only in the
// answer, and the page and the ledger keep it.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"

#include <cstdint>
#include <functional>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kFinishReviewRequestSchema =
    "kelvanor.tolvenar_stack_finish_review_request.v1";

// Each record reads from an object with exactly its members or from an
// array of them in declaration order. Grades are JSON integers 0..255.
struct FinishRubricInput {
    std::uint8_t visual_coherence = 0;
    std::uint8_t interaction_clarity = 0;
    std::uint8_t desktop_finish = 0;
    std::uint8_t mobile_finish = 0;
    std::uint8_t perceived_responsiveness = 0;
    static Result<FinishRubricInput> from_value(const json& value);
};

struct FinishAcknowledgementsInput {
    bool artifact_opened_by_owner = false;
    bool desktop_view_checked = false;
    bool mobile_view_checked = false;
    bool subjective_non_blind_review_understood = false;
    bool objective_score_unchanged = false;
    static Result<FinishAcknowledgementsInput> from_value(const json& value);
};

struct RecordTolvenarFinishReviewRequest {
    std::string schema;
    json run_result;
    FinishRubricInput rubric;
    FinishAcknowledgementsInput acknowledgements;
    static Result<RecordTolvenarFinishReviewRequest> from_value(const json& value);
};

// Schema, then the run result's own check, then grades, then the
// acknowledgements; the first fault's text.
Result<void> validate_finish_review_request(const RecordTolvenarFinishReviewRequest& request);

// Twice the sum of the grades: the mean in tenths of a point.
unsigned finish_mean_tenths(const FinishRubricInput& rubric);

// The confirmation's texts; the mean is written with a point whatever the
// locale ("3.2").
ConfirmDialog finish_review_dialog(std::string_view label, unsigned mean_tenths);

// The sealed receipt, checked by its own validator. Pure: one request and
// one millisecond always give the same receipt.
Result<json> build_finish_review(const RecordTolvenarFinishReviewRequest& request,
                                 std::uint64_t recorded_at_ms);

// The command: every check before the dialog, then the confirmation, then
// the receipt at `now_ms`. Call it off the main thread.
Result<json> record_tolvenar_stack_finish_review(const RecordTolvenarFinishReviewRequest& request,
                                                 const AppHandle& app,
                                                 const std::function<std::uint64_t()>& now_ms);

} // namespace kelvanor
