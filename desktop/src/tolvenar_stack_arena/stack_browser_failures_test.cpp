/*
 * Checks who gets the blame when a browser evaluator refuses a game, and when evidence with failed
 * checks may count as a verdict. Small helpers build refusal texts through the evaluators' own
 * message functions, so a change in that wording reaches these tests. Each text then goes to both
 * the visible and the holdout classifier, and the outcome is flattened into one string for
 * comparison. The second test edits valid browser evidence one way at a time and asks
 * shows_failed_checks about it.
 */
#include "tolvenar_stack_arena/stack_browser_failures.hpp"

#include "tolvenar/tolvenar_holdout.hpp"
#include "tolvenar_stack_arena/stack_import_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The refusals as the evaluators word them: the visible evaluator wraps a
// check's code after "gameplay_checks_failed" and leaves the driver's bare,
// the holdout names the viewport.
std::string visible_refusal(std::string_view lines, bool timed_out = false) {
    return browser_failure_message("L'evaluateur navigateur Tolvenar", lines, timed_out);
}
// Two lines: the marker that says checks failed, then the check's own code. The marker is what
// lets "page_action_failed" count against the game although it reads like a driver's error.
std::string visible_check(std::string_view code) {
    return visible_refusal(
        "browser_error=gameplay_checks_failed\nbrowser_error=" + std::string(code) + "\n");
}
// Without the marker line a code is taken as the evaluator's own trouble. Among the bare codes
// tried below, "page_error" is the exception, since there the page itself threw.
std::string visible_bare(std::string_view code) {
    return visible_refusal("browser_error=" + std::string(code) + "\n");
}
// The refusal carries the viewport name along with the code, and the classifier has to find the
// code whichever viewport is named. The final false means that no time limit was hit.
std::string holdout_code(std::string_view code, std::string_view viewport = "desktop") {
    return hidden_evaluator_error("hidden_error=" + holdout_viewport_refusal(code, viewport),
                                  false);
}

// Joins all that matters in one string, for example "hidden_holdout/hidden_holdout_checks_failed
// conclusive", so a wrong stage, reason or flag shows up in a single comparison.
std::string verdict(const StackEvaluationFailure& failure) {
    return failure.stage + "/" + failure.reason_code + (failure.conclusive ? " conclusive" : "");
}

TEST(StackBrowserFailures, AFailedCheckBlamesTheGameAndAStoppedEvaluatorDoesNot) {
    const std::string visible_game = "visible_gameplay/visible_gameplay_checks_failed conclusive";
    const std::string visible_none = "visible_gameplay/visible_evaluator_inconclusive";
    const std::string hidden_game = "hidden_holdout/hidden_holdout_checks_failed conclusive";
    const std::string hidden_none = "hidden_holdout/hidden_evaluator_inconclusive";
    // Each row gives one refusal text and the verdict expected from each classifier. The two
    // verdicts always agree on who is to blame and differ only in stage and reason. A stop
    // outweighs a failed check: with "board_clipped" followed by an unreadable driver message, or
    // with a time limit after the marker, the attempt stays inconclusive. Text with no code, or an
    // empty one, is inconclusive as well.
    struct Case {
        const char* name;
        std::string refusal;
        std::string visible;
        std::string holdout;
    };
    // Each check code beside a driver's or sandbox's code worded the same way.
    const std::vector<Case> cases = {
        {"a layout check", visible_check("horizontal_overflow"), visible_game, hidden_game},
        {"a check added later", visible_check("trusted_input_ignored"), visible_game, hidden_game},
        {"a check named like a page", visible_check("page_action_failed"), visible_game,
         hidden_game},
        {"the page threw", visible_bare("page_error"), visible_game, hidden_game},
        {"the driver's command", visible_bare("devtools_command_failed"), visible_none,
         hidden_none},
        {"the browser closed", visible_bare("browser_closed"), visible_none, hidden_none},
        {"the page never loaded", visible_bare("page_load_missing"), visible_none, hidden_none},
        {"the page went elsewhere", visible_bare("page_navigated"), visible_none, hidden_none},
        {"no screenshot", visible_bare("screenshot_unreadable"), visible_none, hidden_none},
        {"the evaluator's script", visible_bare("evaluator_script_failed"), visible_none,
         hidden_none},
        {"a sandbox that shows the host", visible_bare("sandbox_not_isolated"), visible_none,
         hidden_none},
        {"a workspace not the run's", visible_bare("submission_topology"), visible_none,
         hidden_none},
        {"a writable workspace", visible_bare("submission_writable"), visible_none, hidden_none},
        {"a time limit", visible_refusal("browser_error=gameplay_checks_failed\n", true),
         visible_none, hidden_none},
        {"no bubblewrap", visible_bare("bubblewrap_missing"), visible_none, hidden_none},
        {"no Chromium", visible_bare("chromium_runtime_missing"), visible_none, hidden_none},
        {"no code at all", "Ecriture de la preuve navigateur impossible: No space left on device",
         visible_none, hidden_none},
        {"an empty refusal", visible_refusal(""), visible_none, hidden_none},
        {"a key with no code", visible_bare(""), visible_none, hidden_none},
        // A run that stopped judges nothing, whatever it saw before.
        {"a check and a stop",
         visible_refusal("browser_error=gameplay_checks_failed\nbrowser_error=board_clipped\n"
                         "browser_error=devtools_message_unreadable\n"),
         visible_none, hidden_none},
        {"holdout: a failed check", holdout_code("seed_nondeterministic"), visible_game,
         hidden_game},
        {"holdout: a check at a phone", holdout_code("mobile_board_clipped", "android-portrait"),
         visible_game, hidden_game},
        {"holdout: the page threw", holdout_code("page_error", "android-landscape"), visible_game,
         hidden_game},
        {"holdout: the driver", holdout_code("devtools_command_failed"), visible_none, hidden_none},
        {"holdout: no screenshot, named for its viewport",
         holdout_code("screenshot_unreadable", "android-landscape"), visible_none, hidden_none},
        {"holdout: the browser's time limit", holdout_code("browser_timeout", "android-portrait"),
         visible_none, hidden_none},
        {"holdout: its own time limit", hidden_evaluator_error("", true), visible_none,
         hidden_none},
        {"holdout: the workspace",
         hidden_evaluator_error("hidden_error=submission_topology", false), visible_none,
         hidden_none},
    };
    for (const auto& c : cases) {
        // Both classifiers read every text, including those worded by the other evaluator, so
        // neither may depend on its own evaluator's phrasing.
        EXPECT_EQ(verdict(classify_visible_refusal(c.refusal)), c.visible)
            << c.name << ": " << c.refusal;
        EXPECT_EQ(verdict(classify_holdout_refusal(c.refusal)), c.holdout)
            << c.name << ": " << c.refusal;
    }
}

TEST(StackBrowserFailures, EvidenceThatCountsFailedChecksIsAVerdictOnlyIfTheRestHolds) {
    const std::string digest(64, 'a');
    // The digest is bound here because shows_failed_checks is handed a validator that takes only
    // the evidence.
    const auto validate = [&](const json& value) {
        return validate_tolvenar_browser_evidence(value, digest);
    };
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        bool failed_checks;
    };
    // True needs an integer count below the expected total, with 0 included, and everything else
    // in order. So 38 of 39 counts, while 39 of 39 has no failure to show, 40 of 39 is impossible,
    // 38 of 40 has the wrong total, and "38" and 38.0 are not integers.
    const std::vector<Case> cases = {
        {"38 of 39", [](json& e) { e["checks_passed"] = 38; }, true},
        {"none of 39", [](json& e) { e["checks_passed"] = 0; }, true},
        {"39 of 39", [](json&) {}, false},
        {"38 of 39 for another submission",
         [](json& e) {
             e["checks_passed"] = 38;
             // The count alone would be a verdict, but evidence about another submission says
             // nothing of this one.
             e["submission_digest"] = std::string(64, 'b');
         },
         false},
        {"38 of 39 with an unknown member",
         [](json& e) {
             e["checks_passed"] = 38;
             e["note"] = "x";
         },
         false},
        {"38 of 40",
         [](json& e) {
             e["checks_passed"] = 38;
             e["checks_total"] = 40;
         },
         false},
        {"40 of 39", [](json& e) { e["checks_passed"] = 40; }, false},
        {"38 as text", [](json& e) { e["checks_passed"] = "38"; }, false},
        {"38.0", [](json& e) { e["checks_passed"] = 38.0; }, false},
    };
    for (const auto& c : cases) {
        // Built anew for each row, because the change edits it in place and would otherwise carry
        // over into the next row.
        json evidence = test::instant_evidence(digest);
        c.change(evidence);
        EXPECT_EQ(shows_failed_checks(evidence, "checks_passed", "checks_total", validate),
                  c.failed_checks)
            << c.name;
    }
    // A value that is not an object must give a plain false, not an exception from looking up a
    // member.
    EXPECT_FALSE(shows_failed_checks(json::array(), "checks_passed", "checks_total", validate));
}

} // namespace
} // namespace kelvanor
