#pragma once
// Why a browser evaluator did not accept a game, as a value: its code and
// who failed, decided where the failure was found. Nothing downstream reads
// who failed back out of a worded refusal, so no text a page can influence
// takes part in the decision.
#include "core/result.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvanor {

enum class Culprit {
    // What the page did or failed to do: a check, a value it handed out, a
    // navigation, output past the judge's caps, a control a player cannot
    // reach or focus.
    game,
    // The browser ended, stopped answering or sent what the driver cannot
    // read while the page ran: the page may have caused it or not, and a
    // control run with the reference game tells which.
    unproven,
    // The evaluator could not judge: a tool is missing, the sandbox does not
    // isolate, the workspace is not the run's, or the control run failed.
    evaluator,
};

struct JudgeFailure {
    std::string code;
    Culprit culprit = Culprit::unproven;
    // The evaluator's own words for the refusal, which may quote its lines.
    // The user reads the judge's sentence for `code` instead
    // (tolvenar_judge_codes), and these words only for a step of the
    // evaluator's own that failed.
    std::string text;

    friend std::ostream& operator<<(std::ostream& out, const JudgeFailure& failure) {
        return out << failure.code << " (" << static_cast<int>(failure.culprit) << ") "
                   << failure.text;
    }
};

template <class T> using Judged = Checked<T, JudgeFailure>;

inline std::unexpected<JudgeFailure> game_failure(std::string code) {
    return std::unexpected(JudgeFailure{std::move(code), Culprit::game, {}});
}
inline std::unexpected<JudgeFailure> unproven_failure(std::string code) {
    return std::unexpected(JudgeFailure{std::move(code), Culprit::unproven, {}});
}
inline std::unexpected<JudgeFailure> evaluator_failure(std::string code, std::string text = {}) {
    return std::unexpected(JudgeFailure{std::move(code), Culprit::evaluator, std::move(text)});
}

// A failure of the program itself (a file it could not write, a process it
// could not start): the evaluator's, worded by the step that met it.
template <class T> Judged<T> evaluator_step(Result<T> step) {
    if (!step) {
        return evaluator_failure("evaluator_step_failed", std::move(step).error());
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
        return evaluator_failure("evaluator_step_failed",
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

} // namespace kelvanor
