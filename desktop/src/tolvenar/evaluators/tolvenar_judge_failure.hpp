#pragma once
// Why a browser evaluator did not accept a game, as a value: its code and
// who failed, decided where the failure was found. Nothing downstream reads
// who failed back out of a worded refusal, so no text a page can influence
// takes part in the decision.
#include "core/result.hpp"
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvanor {

struct JudgeFailure {
    JudgeCode code = JudgeCode::evaluator_step_failed;
    Culprit culprit = Culprit::unproven;
    // The evaluator's own words for the refusal, which may quote its lines.
    // The user reads the judge's sentence for `code` instead, and these
    // words only for a step of the evaluator's own that failed.
    std::string text;

    friend std::ostream& operator<<(std::ostream& out, const JudgeFailure& failure) {
        return out << failure.code << " (" << static_cast<int>(failure.culprit) << ") "
                   << failure.text;
    }
};

template <class T> using Judged = Checked<T, JudgeFailure>;

// `failure` with the evaluator's own words for it.
inline std::unexpected<JudgeFailure> worded_failure(JudgeFailure failure, std::string text) {
    failure.text = std::move(text);
    return std::unexpected(std::move(failure));
}

// The failure `code` names, blamed as the table blames it where it is found.
inline std::unexpected<JudgeFailure> judge_failure(JudgeCode code, std::string text = {}) {
    return worded_failure({code, judge_code_entry(code).culprit, {}}, std::move(text));
}

// A check: passes when `holds`, else fails with `code`.
inline Judged<void> require(bool holds, JudgeCode code) {
    if (!holds) {
        return judge_failure(code);
    }
    return {};
}

// A failure of the program itself (a file it could not write, a process it
// could not start): the evaluator's, worded by the step that met it.
template <class T> Judged<T> evaluator_step(Result<T> step) {
    if (!step) {
        return judge_failure(JudgeCode::evaluator_step_failed, std::move(step).error());
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(step).value();
    }
}

// The same for a system error, worded after `context`.
template <class T> Judged<T> evaluator_step(std::string_view context, IoResult<T> step) {
    if (!step) {
        return judge_failure(JudgeCode::evaluator_step_failed,
                             std::string(context) + step.error().message());
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(step).value();
    }
}

// Of the viewports' answers, the failure that says most of what the game
// did: the first check it failed anywhere outweighs a browser that ended
// elsewhere; otherwise the first failure. None when every one passed.
template <class T>
std::optional<std::size_t> telling_failure(const std::vector<Judged<T>>& answers) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (!answers[i] && (!found || (answers[*found].error().culprit != Culprit::game &&
                                       answers[i].error().culprit == Culprit::game))) {
            found = i;
        }
    }
    return found;
}

// The refusal of a browser evaluator as its user reads it: who could not
// pass (the game, or the evaluator that could not judge), the sentence, the
// code. The evaluator's own wording is added only for a step of its own that
// failed (a file it could not write, a browser it could not start), which
// names no code of the page.
std::string judged_refusal_text(std::string_view evaluator, const JudgeFailure& failure);

// The same text, as a refusal a road hands its caller.
template <class T> Result<T> told(std::string_view evaluator, Judged<T> judged) {
    if (!judged) {
        return fail(judged_refusal_text(evaluator, judged.error()));
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(judged).value();
    }
}

} // namespace kelvanor
