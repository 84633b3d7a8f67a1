#include "tolvenar_stack_arena/stack_browser_failures.hpp"

#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "tolvenar/tolvenar_browser_evidence.hpp"
#include "tolvenar/tolvenar_browser_game.hpp"

#include <array>
#include <string>

namespace kelvanor {
namespace {

constexpr std::array<std::string_view, 2> kCodeKeys = {"browser_error=", "hidden_error="};

// What the sandbox's own script and launcher report: the tools missing, a
// sandbox that does not hide the host, a workspace that is not the one the
// run built. None of them says anything about the game.
constexpr std::array<std::string_view, 4> kSandboxPrefixes = {"sandbox_", "submission_",
                                                              "bubblewrap_", "chromium_"};

// The holdout names the viewport after its code ("devtools_closed_desktop").
std::string_view without_viewport(std::string_view code) {
    for (const GameplayViewport& viewport : kGameplayViewports) {
        const std::string suffix = "_" + std::string(viewport.label);
        if (code.size() > suffix.size() && code.ends_with(suffix))
            return code.substr(0, code.size() - suffix.size());
    }
    return code;
}

StackEvaluationFailure classify(std::string_view refusal, StackEvaluationFailure game,
                                StackEvaluationFailure evaluator) {
    const auto codes = browser_failure_codes(refusal);
    if (codes.empty())
        return evaluator;
    // A run the evaluator could not finish judges nothing, whatever else it
    // saw before it stopped.
    for (const std::string_view code : codes) {
        if (is_evaluator_unavailable_code(code))
            return evaluator;
    }
    return game;
}

} // namespace

std::vector<std::string_view> browser_failure_codes(std::string_view refusal) {
    std::vector<std::string_view> codes;
    for (const std::string_view word : split_white_space(refusal)) {
        for (const std::string_view key : kCodeKeys) {
            if (word.starts_with(key) && word.size() > key.size())
                codes.push_back(word.substr(key.size()));
        }
    }
    return codes;
}

bool is_evaluator_unavailable_code(std::string_view code) {
    const std::string_view bare = without_viewport(code);
    if (is_driver_code(code) || is_driver_code(bare))
        return true;
    for (const std::string_view prefix : kSandboxPrefixes) {
        if (bare.starts_with(prefix))
            return true;
    }
    return false;
}

StackEvaluationFailure visible_checks_failed() {
    return {"visible_gameplay", "visible_gameplay_checks_failed", true};
}
StackEvaluationFailure visible_evaluator_inconclusive() {
    return {"visible_gameplay", "visible_evaluator_inconclusive", false};
}
StackEvaluationFailure holdout_checks_failed() {
    return {"hidden_holdout", "hidden_holdout_checks_failed", true};
}
StackEvaluationFailure holdout_evaluator_inconclusive() {
    return {"hidden_holdout", "hidden_evaluator_inconclusive", false};
}

StackEvaluationFailure classify_visible_refusal(std::string_view refusal) {
    return classify(refusal, visible_checks_failed(), visible_evaluator_inconclusive());
}

StackEvaluationFailure classify_holdout_refusal(std::string_view refusal) {
    return classify(refusal, holdout_checks_failed(), holdout_evaluator_inconclusive());
}

bool shows_failed_checks(const json& document, std::string_view passed_key,
                         std::string_view total_key,
                         const std::function<Result<void>(const json&)>& validate) {
    if (!document.is_object())
        return false;
    const auto passed =
        json_whole_count(find_json_pointer(document, "/" + std::string(passed_key)));
    const auto total = json_whole_count(find_json_pointer(document, "/" + std::string(total_key)));
    if (!passed || !total || *passed >= *total)
        return false;
    // Everything else the document says must hold as for a pass: a count
    // alone does not make a malformed or foreign document a verdict.
    json all_passed = document;
    all_passed[std::string(passed_key)] = *total;
    return validate(all_passed).has_value();
}

} // namespace kelvanor
