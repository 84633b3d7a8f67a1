#pragma once
// How a browser evaluator's run ended, and the one order in which both
// evaluators judge it: the sandbox's own refusal and another submission
// reported (the evaluator's), then the failure the viewports found, then a
// browser that ended badly, then a workspace the page could write. Each
// evaluator words these refusals in its own way; what they decide is the
// same.
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"
#include "tolvenar/evaluators/tolvenar_refusal_words.hpp"

#include <optional>
#include <string>

namespace kelvanor {

enum class BrowserEnd { clean, error_exit, timed_out };

// Whose submission the sandbox's script named before the browser started.
enum class ReportedSubmission { this_run, another };

// What the read-only proof left in the workspace once the browser ended.
enum class WorkspaceAfterRun { untouched, written };

// The failure that says most of what the game did, and the label of the
// viewport it was found at.
struct FoundFailure {
    JudgeFailure failure;
    std::string viewport;
};

struct RunEnd {
    std::optional<FoundFailure> found;
    std::string stderr_bytes; // the sandbox script's
    BrowserEnd browser = BrowserEnd::clean;
    ReportedSubmission submission = ReportedSubmission::this_run;
    WorkspaceAfterRun workspace = WorkspaceAfterRun::untouched;
};

// One evaluator's words for the ways a run ends.
struct EndWording {
    const RefusalSentences* sentences = nullptr;
    // The sandbox script's own refusal, when its output holds one.
    std::optional<RefusalQuote> (*script_refusal)(const RunEnd& end) = nullptr;
    // What the evaluator's other refusals of the end quote.
    RefusalQuote (*own_quote)(const RunEnd& end) = nullptr;
    RefusalQuote (*found_quote)(const FoundFailure& found) = nullptr;
    // Whether the failure found reads as the time limit, in a run that
    // reached it or not.
    TimeLimit (*found_time_limit)(const FoundFailure& found, BrowserEnd browser) = nullptr;
};

// Passes when the game passed, else the run's refusal in `wording`.
Judged<void> judge_run_end(const RunEnd& end, const EndWording& wording);

} // namespace kelvanor
