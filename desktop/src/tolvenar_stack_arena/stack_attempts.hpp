#pragma once
// The two attempt documents one guided import ends in: a run result when the
// artifact passed every objective check, a failure receipt classified by
// stage and reason otherwise. Both say what was not done: no raw error, no
// raw file, no path and no process output is ever kept, and the receipt's
// validator refuses a text that shows one. A document is handed out only
// after its own validator accepted it.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"
#include "tolvenar_stack_arena/stack_run_request.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kStackRunResultSchema = "kelvanor.tolvenar_stack_run_result.v1";
inline constexpr std::string_view kStackFailureReceiptSchema =
    "kelvanor.tolvenar_stack_failure_receipt.v1";

// Where an evaluation stopped. Conclusive failures blame the artifact.
struct StackEvaluationFailure {
    std::string stage;
    std::string reason_code;
    bool conclusive = false;
    // The check that failed, told to the user beside the triple; none when
    // no finer check than the reason names it. The triple alone counts.
    std::optional<JudgeCode> check_code{};
};

// Every way an import can end without a run result: one code of the judge's
// table each, whose row holds its triple (stage, reason, conclusive).
enum class StackFailure {
    workspace_unavailable,
    folder_unreadable,
    preflight_unavailable,
    static_unavailable,
    visible_inconclusive,
    holdout_inconclusive,
    folder_contract_invalid,
    submission_contract_invalid,
    static_checks_failed,
    visible_checks_failed,
    holdout_checks_failed,
};
StackEvaluationFailure stack_failure(StackFailure kind);

// Exactly the eleven (class, stage, reason) triples an import can end in. A
// receipt sealed when a failed game still read as an inconclusive
// evaluation keeps reading as it was sealed.
bool valid_failure_classification(std::string_view failure_class, std::string_view stage,
                                  std::string_view reason_code);

// What the evaluation knew of the submission when it stopped.
struct KnownArtifact {
    std::optional<std::string> digest;
    std::optional<std::uint64_t> bytes_total;
};

// The sealed failure receipt, or the seal's or the validator's message. The
// triple is not checked here: a triple outside the table is refused by the
// validator, so no misleading receipt leaves. Its outcome names the failed
// check as `failed_check` {code, sentence}, the sentence from the judge's
// table; a receipt sealed before that member existed still validates.
Result<json> emit_stack_attempt(const EvaluateTolvenarStackArtifactRequest& request,
                                std::string_view run_id, std::uint64_t elapsed_ms,
                                std::uint64_t evaluation_ms, const json& cost_observation,
                                const KnownArtifact& artifact,
                                const StackEvaluationFailure& failure,
                                std::uint64_t recorded_at_ms);

// The sealed run result of an accepted evaluation, from its record
// (submission_bytes, submission_digest, static_duration_ms, browser, hidden).
Result<json> assemble_stack_run_result(const EvaluateTolvenarStackArtifactRequest& request,
                                       std::string_view run_id, std::uint64_t evaluation_ms,
                                       const json& cost_observation, const json& evaluation_record,
                                       std::uint64_t recorded_at_ms);

// Whether a value is an unaltered, truthful attempt document; the first
// failed check's text otherwise. They keep no state and change nothing.
Result<void> validate_tolvenar_stack_run_result(const json& document);
Result<void> validate_tolvenar_stack_failure_receipt(const json& document);

} // namespace kelvanor
