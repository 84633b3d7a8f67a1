/*
 * Feeds judge_visible_end a table of hand-built run ends and compares the code, culprit and text
 * it returns with the expected refusal. No browser or sandbox starts: a RunEnd is plain data, so a
 * case sets the found check, the browser's end, the stderr bytes, the submission and the workspace
 * directly. Several of these can be wrong at once, and the table pins which one wins.
 */
#include "tolvenar/evaluators/tolvenar_browser.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor {
namespace {

// How a run ended decides the gate's refusal in the order both evaluators
// keep; the gate quotes the failure found and only the script's own lines
// of the sandbox's output.
TEST(VisibleGateEnd, EachEndHasItsCodeCulpritAndWords) {
    // The defaults describe a run with nothing wrong. The submission and workspace fields keep
    // RunEnd's own defaults, which the passing case relies on.
    const auto end = [](std::optional<JudgeCode> found, BrowserEnd browser = BrowserEnd::clean,
                        std::string stderr_bytes = "") {
        RunEnd e;
        if (found) {
            // The failure comes from judge_failure, so its culprit and words are the ones that
            // belong to the code.
            e.found = FoundFailure{judge_failure(*found).error(), "desktop"};
        }
        e.stderr_bytes = std::move(stderr_bytes);
        e.browser = browser;
        return e;
    };
    const std::string refused = "L'evaluateur navigateur Tolvenar a refuse le navigateur isole";
    // A gameplay check is worded with two keys, the general one before its own; page_error below
    // stands alone.
    const std::string checked = refused + ": browser_error=gameplay_checks_failed "
                                          "browser_error=keyboard_input";
    const std::string timeout = "L'evaluateur navigateur Tolvenar interrompu par le timeout.";
    // The check found here belongs to another submission, so it cannot be held against this run's
    // game, though its words are still quoted.
    RunEnd foreign = end(JudgeCode::keyboard_input);
    foreign.submission = ReportedSubmission::another;
    // No check failed and the browser ended cleanly, so the workspace alone turns this end from a
    // pass into a refusal.
    RunEnd written = end(std::nullopt);
    written.workspace = WorkspaceAfterRun::written;
    struct Case {
        const char* name;
        RunEnd end;
        std::optional<JudgeCode> code; // none: the game passed
        Culprit culprit;
        std::string text;
    };
    // A failed check outranks the time limit for code and culprit, yet the time limit still picks
    // the words. The sandbox's own refusal outranks the check and is quoted before it.
    const std::vector<Case> cases = {
        {"a check, then a clean end", end(JudgeCode::keyboard_input), JudgeCode::keyboard_input,
         Culprit::game, checked},
        {"a check, then the time limit", end(JudgeCode::keyboard_input, BrowserEnd::timed_out),
         JudgeCode::keyboard_input, Culprit::game, timeout},
        {"the sandbox's own refusal beside a check, other lines left out",
         end(JudgeCode::keyboard_input, BrowserEnd::error_exit,
             "bwrap: page words\nbrowser_error=sandbox_not_isolated\n"),
         JudgeCode::sandbox_refused, Culprit::evaluator,
         refused + ": browser_error=sandbox_not_isolated browser_error=gameplay_checks_failed "
                   "browser_error=keyboard_input"},
        {"a tool the script found missing",
         end(std::nullopt, BrowserEnd::error_exit, "browser_error=chromium_runtime_missing\n"),
         JudgeCode::sandbox_refused, Culprit::evaluator,
         std::string(kVisibleRefusal.chromium_missing)},
        {"a check on a submission not the run's", foreign, JudgeCode::sandbox_markers_missing,
         Culprit::evaluator, checked},
        {"a page error is quoted as it is", end(JudgeCode::page_error), JudgeCode::page_error,
         Culprit::game, refused + ": browser_error=page_error"},
        {"a browser that stopped answering", end(JudgeCode::browser_timeout),
         JudgeCode::browser_timeout, Culprit::unproven, timeout},
        {"every check passed, then an error exit", end(std::nullopt, BrowserEnd::error_exit),
         JudgeCode::browser_exit_failed, Culprit::unproven, refused + "."},
        {"a workspace the page wrote", written, JudgeCode::submission_writable, Culprit::evaluator,
         refused + "."},
        {"a pass", end(std::nullopt), std::nullopt, Culprit::game, ""},
    };
    for (const Case& c : cases) {
        const auto judged = judge_visible_end(c.end);
        // Once both sides agree, error() and *c.code below are valid to read.
        ASSERT_EQ(!judged.has_value(), c.code.has_value()) << c.name;
        if (!judged) {
            EXPECT_EQ(judged.error().code, *c.code) << c.name;
            EXPECT_EQ(judged.error().culprit, c.culprit) << c.name;
            EXPECT_EQ(judged.error().text, c.text) << c.name;
        }
    }
}

} // namespace
} // namespace kelvanor
