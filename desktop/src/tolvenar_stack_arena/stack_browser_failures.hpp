#pragma once
// Whose failure a browser evaluator's refusal is. A game the evaluators ran
// to the end that failed a check is the artifact's fault and counts against
// its arrangement's reliability; only an evaluator that could not run or
// finish (its sandbox, the browser, the protocol driver, a time limit)
// leaves the attempt inconclusive. The split is read from the failure codes
// the evaluators put in their refusal, so a check added later is the game's
// failure without being named here.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"

#include <functional>
#include <string_view>
#include <vector>

namespace kelvanor {

// The codes of a refusal: each word after "browser_error=" or
// "hidden_error=", in order.
std::vector<std::string_view> browser_failure_codes(std::string_view refusal);

// True for a code that says the evaluator could not look at the game: the
// driver's and the browser's own codes, the sandbox's, with or without the
// holdout's viewport suffix.
bool is_evaluator_unavailable_code(std::string_view code);

// The receipt classification of a refusal of the visible evaluator or of the
// holdout. A refusal with no code (a time limit, a missing tool, a write that
// failed) or with any evaluator code is inconclusive.
StackEvaluationFailure classify_visible_refusal(std::string_view refusal);
StackEvaluationFailure classify_holdout_refusal(std::string_view refusal);

// True when `document` (browser evidence or holdout proof) is refused by
// `validate` only because it counts fewer passed checks than it ran: the
// evaluator finished and the game failed some of its checks.
bool shows_failed_checks(const json& document, std::string_view passed_key,
                         std::string_view total_key,
                         const std::function<Result<void>(const json&)>& validate);

StackEvaluationFailure visible_checks_failed();
StackEvaluationFailure visible_evaluator_inconclusive();
StackEvaluationFailure holdout_checks_failed();
StackEvaluationFailure holdout_evaluator_inconclusive();

} // namespace kelvanor
