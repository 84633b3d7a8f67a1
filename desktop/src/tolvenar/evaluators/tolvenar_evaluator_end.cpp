#include "tolvenar/evaluators/tolvenar_evaluator_end.hpp"

namespace kelvanor {

Judged<void> judge_run_end(const RunEnd& end, const EndWording& wording) {
    const TimeLimit limit =
        end.browser == BrowserEnd::timed_out ? TimeLimit::reached : TimeLimit::kept;
    const auto refuse = [&](JudgeFailure failure, const RefusalQuote& quote, TimeLimit as) {
        return worded_failure(std::move(failure), worded_refusal(*wording.sentences, quote, as));
    };
    const auto own = [&](JudgeCode code) {
        return refuse(judge_failure(code).error(), wording.own_quote(end), limit);
    };
    if (const auto script = wording.script_refusal(end)) {
        return refuse(judge_failure(JudgeCode::sandbox_refused).error(), *script, limit);
    }
    // A sandbox that ran another submission is the evaluator's, whatever the
    // page did.
    if (end.submission == ReportedSubmission::another) {
        return own(JudgeCode::sandbox_markers_missing);
    }
    if (end.found) {
        return refuse(end.found->failure, wording.found_quote(*end.found),
                      wording.found_time_limit(*end.found, end.browser));
    }
    // A browser that ended badly after every check passed is unproven; a
    // workspace the page could write is the sandbox's.
    if (end.browser != BrowserEnd::clean) {
        return own(JudgeCode::browser_exit_failed);
    }
    if (end.workspace == WorkspaceAfterRun::written) {
        return own(JudgeCode::submission_writable);
    }
    return {};
}

} // namespace kelvanor
