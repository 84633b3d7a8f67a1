#pragma once
// The owner's one bounded decision about a Codex pilot receipt: accept it
// for a later comparison, ask for a new public run, or reject it. The
// decision only qualifies the receipt: it starts nothing and authorises no
// delivery, merge, publication or winner.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct RecordWorkstackHumanReviewRequest {
    std::string schema;
    json arena_result;
    std::string decision;
    std::string reason_code;
    json acknowledgements;

    // The object form with no other member, or five values in order.
    static Result<RecordWorkstackHumanReviewRequest> from_value(const json& value);
};

struct WorkstackReviewOutcome {
    std::string_view status;
    bool comparison_eligible = false;
    bool rerun_recommended = false;
    bool run_rejected = false;
};

// The three decisions, each with its one reason; matched byte for byte.
std::optional<WorkstackReviewOutcome> workstack_review_decision(std::string_view decision,
                                                                std::string_view reason_code);

// The review document of a checked request at `recorded_at_ms`, sealed and
// checked again before it is answered.
Result<json> record_workstack_human_review(const RecordWorkstackHumanReviewRequest& request,
                                           std::uint64_t recorded_at_ms);

// The full check of a review document, first failure only.
Result<void> validate_workstack_human_review_result(const json& document);

} // namespace kelvanor
