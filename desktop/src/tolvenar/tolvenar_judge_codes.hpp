#pragma once
// What a refusal tells its user: each code the judge or the import can give
// has one French sentence saying what a player met and what to fix. The
// import's receipt, the candidate's refusal and the page all show the same
// sentence with its code (small, for a bug report), never the evaluators'
// own lines. A code the table does not know yet gets one general sentence,
// so a new check is told, if vaguely, before it is worded here.
#include "core/json_reader.hpp"
#include "tolvenar/tolvenar_judge_failure.hpp"

#include <span>
#include <string>
#include <string_view>

namespace kelvanor {

struct JudgeCodeSentence {
    std::string_view code;
    std::string_view sentence;
};

// The two browser evaluators as their refusals name them.
inline constexpr std::string_view kVisibleEvaluatorName = "L'évaluateur navigateur Tolvenar";
inline constexpr std::string_view kHoldoutEvaluatorName = "L'évaluateur holdout Tolvenar";

// The sentence of a code that is not in the table.
inline constexpr std::string_view kUnknownCheckSentence =
    "Un contrôle du juge a échoué ; son code ci-dessous le nomme pour un rapport de bogue.";

// The code and its sentence, as the documents carry them:
// {"code": ..., "sentence": ...}.
struct FailedCheck {
    std::string code;
    std::string sentence;
};
void to_json(json& out, const FailedCheck& check);

// Every worded code, in the table's order.
std::span<const JudgeCodeSentence> judge_code_table();

// The sentence for `code`: its own, that of its family ("reason_...",
// "mutation_..."), or kUnknownCheckSentence.
std::string_view judge_code_sentence(std::string_view code);
FailedCheck failed_check(std::string_view code);

// A failed_check member as a stored document may hold it: a short code of
// lower-case letters, digits and '_', and a bounded one-line sentence. The
// sentence is not compared with today's table, so a receipt sealed before a
// rewording still reads.
bool failed_check_holds(const json& value);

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
