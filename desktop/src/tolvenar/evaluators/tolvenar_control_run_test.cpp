/*
 * Runs settle_by_control_run and judged_with_control_run on temporary run folders, with small
 * lambdas as the evaluation, so no browser is needed. The first two tests use control_that, whose
 * lambda records in a Seen what the control folder held while it existed; the record is read
 * afterwards, when the folder is gone. The third test lets one lambda serve both the run and the
 * control, and tells the two apart by folder.
 */
#include "tolvenar/evaluators/tolvenar_control_run.hpp"

#include "support/temp_app_dir.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/worker_sandbox_documents.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// How the control evaluation ends; throws leaves by an exception, which has to pass through
// settle_by_control_run after its cleanup.
enum class Control { accepts, refuses, throws };

// What the control evaluation saw of the folder it was handed.
struct Seen {
    // Stays 0 when the control run is skipped; the other fields then keep their defaults and prove
    // nothing.
    int calls = 0;
    fs::path folder;
    std::string contract;
    std::string index_html;
    bool digest_is_the_folders = false;
};

// The returned function holds seen by reference, so seen has to outlive it; answer is copied.
ControlEvaluation control_that(Control answer, Seen& seen) {
    return [answer, &seen](const fs::path& folder, std::string_view digest) {
        ++seen.calls;
        seen.folder = folder;
        seen.contract = test::read_text_file(folder / "workspace" / std::string(kRunContractName));
        seen.index_html = test::read_text_file(folder / "workspace" / "index.html");
        // Recomputed while the folder still exists, so a digest taken from other texts, such as
        // the reference files before their status is changed, would show as a mismatch.
        const auto check = check_tolvenar_submission_folder(folder / "workspace");
        seen.digest_is_the_folders = check && check->submission_digest == digest;
        if (answer == Control::throws) {
            throw std::runtime_error("the control evaluation broke");
        }
        return answer == Control::accepts;
    };
}

TEST(ControlRun, AnUnprovenFailureGoesToWhoeverTheReferenceGameShows) {
    // The count of calls separates two ways to the same culprit: a refusing control gives
    // evaluator after 1 call, a missing contract gives evaluator after 0, since the folder cannot
    // be prepared. The two cases that are settled beforehand use a control that would give the
    // opposite culprit, so an unwanted control run would show in both after and calls.
    const struct {
        const char* name;
        Culprit before;
        bool contract;
        Control control;
        Culprit after;
        int calls;
    } cases[] = {
        {"the reference passes: the game failed", Culprit::unproven, true, Control::accepts,
         Culprit::game, 1},
        {"the reference fails too: the evaluator failed", Culprit::unproven, true, Control::refuses,
         Culprit::evaluator, 1},
        {"no contract to hand the reference: the evaluator failed", Culprit::unproven, false,
         Control::accepts, Culprit::evaluator, 0},
        {"the game's failure stays the game's, unrun", Culprit::game, true, Control::refuses,
         Culprit::game, 0},
        {"the evaluator's failure stays the evaluator's, unrun", Culprit::evaluator, true,
         Control::accepts, Culprit::evaluator, 0},
    };
    for (const auto& c : cases) {
        test::TempAppDir dir;
        const fs::path run = dir.root() / "run";
        const std::string contract = R"({"contract":"the run's own"})";
        // Made in the case without a contract too, so that what is lacking there is the file and
        // not the workspace.
        fs::create_directories(run / "workspace");
        if (c.contract) {
            test::write_text_file(run / "workspace" / std::string(kRunContractName), contract);
        }
        Seen seen;
        const JudgeFailure settled =
            settle_by_control_run(JudgeFailure{JudgeCode::browser_closed, c.before, "words"}, run,
                                  control_that(c.control, seen));
        EXPECT_EQ(settled.culprit, c.after) << c.name;
        EXPECT_EQ(settled.code, JudgeCode::browser_closed) << c.name;
        EXPECT_EQ(settled.text, "words") << c.name;
        // Fatal on a mismatch, because the checks further down read what a call recorded.
        ASSERT_EQ(seen.calls, c.calls) << c.name;
        EXPECT_FALSE(fs::exists(run / "control-run")) << c.name;
        if (seen.calls == 0) {
            continue;
        }
        // The reference game beside the run's contract, byte for byte, handed
        // in as a candidate would hand it, in a folder of its own.
        EXPECT_EQ(seen.folder, run / "control-run") << c.name;
        EXPECT_EQ(seen.contract, contract) << c.name;
        // The two searches together show that the status was replaced, not added beside the old
        // one.
        EXPECT_NE(seen.index_html.find("data-status=\"candidate\""), std::string::npos) << c.name;
        EXPECT_EQ(seen.index_html.find("data-status=\"reference\""), std::string::npos) << c.name;
        EXPECT_TRUE(seen.digest_is_the_folders) << c.name;
    }
}

// The control folder goes on every way out, an evaluation that throws
// included, and the run's own workspace stays as it was.
TEST(ControlRun, TheControlFolderGoesEvenWhenTheEvaluationThrows) {
    test::TempAppDir dir;
    const fs::path run = dir.root() / "run";
    test::write_text_file(run / "workspace" / std::string(kRunContractName), "{}");
    Seen seen;
    EXPECT_THROW(
        settle_by_control_run(JudgeFailure{JudgeCode::browser_timeout, Culprit::unproven, {}}, run,
                              control_that(Control::throws, seen)),
        std::runtime_error);
    // One call proves that the control folder was built and handed over, so its absence below is a
    // removal and not a folder that was never made.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(fs::exists(run / "control-run"));
    EXPECT_EQ(test::read_text_file(run / "workspace" / std::string(kRunContractName)), "{}");
}

// The evaluator's own verdict stands unless unproven; then the same
// evaluation, run on the reference game in the control folder, settles it.
TEST(ControlRun, AnEvaluatorsVerdictIsSettledThroughTheSameEvaluation) {
    // The calls count the run and the control together: 1 when the first verdict stands, 2 when an
    // unproven one sends the reference game through as well.
    const struct {
        const char* name;
        std::optional<Culprit> run; // none: the game passed
        bool control_passes;
        std::optional<Culprit> after;
        std::size_t calls;
    } cases[] = {
        {"a pass", std::nullopt, false, std::nullopt, 1},
        {"the game's failure", Culprit::game, true, Culprit::game, 1},
        {"the evaluator's failure", Culprit::evaluator, true, Culprit::evaluator, 1},
        {"unproven, the reference passes", Culprit::unproven, true, Culprit::game, 2},
        {"unproven, the reference fails", Culprit::unproven, false, Culprit::evaluator, 2},
    };
    for (const auto& c : cases) {
        test::TempAppDir dir;
        const fs::path run = dir.root() / "run";
        test::write_text_file(run / "workspace" / std::string(kRunContractName), "{}");
        std::vector<fs::path> folders;
        const auto evaluate = [&](const fs::path& folder, std::string_view) -> Judged<int> {
            folders.push_back(folder);
            if (folder == run && c.run) {
                return std::unexpected(JudgeFailure{JudgeCode::browser_closed, *c.run, "words"});
            }
            // The control fails with another code than the run, so the last checks would notice if
            // the control's failure were returned in place of the run's own.
            if (folder != run && !c.control_passes) {
                return judge_failure(JudgeCode::page_error);
            }
            // Any fixed value would do; a pass has to hand it through unchanged.
            return 7;
        };
        // The lambda ignores the digest, so its value has no bearing on the result.
        const Judged<int> verdict = judged_with_control_run(run, std::string(64, 'a'), evaluate);
        ASSERT_EQ(folders.size(), c.calls) << c.name;
        EXPECT_EQ(folders.front(), run) << c.name;
        if (c.calls == 2) {
            EXPECT_EQ(folders.back(), run / "control-run") << c.name;
        }
        // Once both sides agree, either *verdict or *c.after is valid to read below.
        ASSERT_EQ(verdict.has_value(), !c.after.has_value()) << c.name;
        if (verdict) {
            EXPECT_EQ(*verdict, 7) << c.name;
            continue;
        }
        EXPECT_EQ(verdict.error().culprit, *c.after) << c.name;
        EXPECT_EQ(verdict.error().code, JudgeCode::browser_closed) << c.name;
        EXPECT_EQ(verdict.error().text, "words") << c.name;
    }
}

} // namespace
} // namespace kelvanor
