/*
 * Checks the holdout's proof and refusals from made-up inputs, without a game having to be played
 * in a browser. suite() and proof() hand out fresh, matching inputs and a proof that holds for
 * kDigest, so a test can change one thing and compare the exact text or culprit that comes back.
 * The tests cover the proof's members against their rules and the vault's inputs, the turning of a
 * failure or a run's end into a refusal, and the evaluator's refusal of bad material or an
 * occupied folder.
 */
#include "tolvenar/evaluators/tolvenar_holdout.hpp"

#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_holdout_proof.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// The submission digest on both sides of the comparison. The suite's digests repeat b and c and
// the attestation e, so a digest written under the wrong member would not match.
const std::string kDigest(64, 'a');

// Seeds count up from 100000, so the default gives 100000, 100001 and 100002, all different. A
// test passes 2 to get a suite that is one seed short.
HiddenSuiteRunInputs suite(std::size_t seeds = 3) {
    HiddenSuiteRunInputs inputs{"hs-suite_1", std::string(64, 'b'), std::string(64, 'c'), {}, 5};
    for (std::size_t i = 0; i < seeds; ++i) {
        inputs.hidden_seeds.push_back(100'000 + i);
    }
    return inputs;
}

// Parsing the dumped text turns the ordered_json into the json the checks take and stores 1500 as
// an integer, as reading a file would. Each call builds a new proof, so a case may damage its copy
// freely.
json proof() {
    return json::parse(
        build_holdout_proof({"system", 1500, std::string(64, 'e')}, suite(), kDigest).dump());
}

TEST(HoldoutProof, TheEvaluatorsProofPassesAndEachChangeIsNamed) {
    ASSERT_EQ(proof().size(), 31U);
    EXPECT_TRUE(check_holdout_proof_against_vault(proof(), kDigest, suite()).has_value());
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* text;
    };
    // The text tells which step refused: this one is for a member with a bad form or value, the
    // next for a wrong set of members, and the vault text in the cases for a well-formed proof
    // that differs from the suite.
    const char* incoherent = "Preuve holdout Tolvenar incoherente.";
    const char* fields = "Champs de preuve holdout inattendus.";
    // Most changes sit just past a limit: 0 and 60001 ms, 2 and 17 seeds. 1500.0 equals 1500 when
    // json values are compared, so only a test of the number's type refuses it. Four seeds are
    // within range and pass the form; they fail later because the suite has three.
    const Case cases[] = {
        {"null", [](json& p) { p = nullptr; }, "Preuve holdout absente."},
        {"extra member", [](json& p) { p["notes"] = "x"; }, fields},
        {"missing member", [](json& p) { p.erase("paths_returned"); }, fields},
        {"1500.0", [](json& p) { p["duration_ms"] = 1500.0; }, incoherent},
        {"0 ms", [](json& p) { p["duration_ms"] = 0; }, incoherent},
        {"60001 ms", [](json& p) { p["duration_ms"] = 60001; }, incoherent},
        {"System", [](json& p) { p["browser_origin"] = "System"; }, incoherent},
        {"started as text", [](json& p) { p["started"] = "true"; }, incoherent},
        {"passed as text", [](json& p) { p["private_checks_passed"] = "5"; }, incoherent},
        {"2 seeds", [](json& p) { p["hidden_seeds_total"] = 2; }, incoherent},
        {"17 seeds", [](json& p) { p["hidden_seeds_total"] = 17; }, incoherent},
        {"suite id in capitals", [](json& p) { p["suite_id"] = "HS-x"; }, incoherent},
        {"suite id with a dot", [](json& p) { p["suite_id"] = "hs-a.b"; }, incoherent},
        {"submission digest in capitals",
         [](json& p) { p["submission_digest"] = std::string(64, 'A'); }, incoherent},
        {"vault encrypted claimed", [](json& p) { p["vault_encrypted_at_rest"] = true; },
         incoherent},
        {"another vault's seed count", [](json& p) { p["hidden_seeds_total"] = 4; },
         "Preuve holdout et vault Tolvenar incoherents."},
        {"upper-case suite digest", [](json& p) { p["suite_digest"] = std::string(64, 'B'); },
         "Preuve holdout et vault Tolvenar incoherents."},
    };
    for (const Case& c : cases) {
        json changed = proof();
        c.change(changed);
        auto checked = check_holdout_proof_against_vault(changed, kDigest, suite());
        ASSERT_FALSE(checked.has_value()) << c.name;
        EXPECT_EQ(checked.error(), c.text) << c.name;
    }
    // The accepted ends of the range, 1 and 60000 ms, beside the refused 0 and 60001 above. Only
    // the form is checked, because the bare prefix hs- set below is a valid suite id but not this
    // suite's.
    json edges = proof();
    for (int ms : {1, 60000}) {
        edges["duration_ms"] = ms;
        EXPECT_TRUE(validate_holdout_proof(edges, kDigest).has_value()) << ms;
    }
    edges["suite_id"] = "hs-";
    EXPECT_TRUE(validate_holdout_proof(edges, kDigest).has_value());
}

// A viewport's refusal names the viewport; a check the game failed is told
// apart from a browser that could not look at it.
TEST(HoldoutEvaluator, EachRefusalNamesItsViewportAndItsKind) {
    // Each failure as the driver or a check gives it, blamed where it is
    // found: a code booked to the wrong culprit names the wrong kind.
    struct Case {
        JudgeCode code;
        const char* viewport;
        const char* refusal;
    };
    // A failure blamed on the game becomes checks_failed_, the viewport and the check's word.
    // page_error is also the game's but keeps its own word, as do the browser's failures, and
    // these carry only the viewport.
    const Case cases[] = {
        {JudgeCode::reset_state, "desktop", "checks_failed_desktop reset_state"},
        {JudgeCode::value_accessor, "android-portrait",
         "checks_failed_android-portrait value_accessor"},
        {JudgeCode::check_count, "android-landscape",
         "checks_failed_android-landscape check_count"},
        {JudgeCode::page_output_too_large, "desktop",
         "checks_failed_desktop page_output_too_large"},
        {JudgeCode::page_error, "desktop", "page_error_desktop"},
        {JudgeCode::page_load_missing, "android-portrait", "page_load_missing_android-portrait"},
        {JudgeCode::browser_timeout, "desktop", "browser_timeout_desktop"},
    };
    for (const Case& c : cases) {
        const JudgeFailure failure = judge_failure(c.code).error();
        EXPECT_EQ(holdout_viewport_refusal(failure, c.viewport), c.refusal) << failure;
    }
    // A browser that timed out is unproven until a control run settles it.
    EXPECT_EQ(judge_failure(JudgeCode::browser_timeout).error().culprit, Culprit::unproven);
}

// How a run ended decides its refusal: a check the game failed is kept
// whatever the browser did after it, and only what the evaluator lacks is
// the evaluator's.
TEST(HoldoutEvaluator, ACheckTheGameFailedOutlivesTheBrowsersEnd) {
    const JudgeFailure check = judge_failure(JudgeCode::invalid_seed_accepted).error();
    const JudgeFailure lost = judge_failure(JudgeCode::browser_closed).error();
    // Builds a run's end from what the driver found. The defaults describe a clean end with
    // nothing on stderr, so each case spells out only what went wrong; without a failure, found
    // stays unset.
    const auto end = [](std::optional<JudgeFailure> failure, BrowserEnd browser = BrowserEnd::clean,
                        std::string stderr_bytes = "") {
        RunEnd e;
        if (failure) {
            e.found = FoundFailure{std::move(*failure), "desktop"};
        }
        e.stderr_bytes = std::move(stderr_bytes);
        e.browser = browser;
        return e;
    };
    struct Case {
        const char* name;
        RunEnd end;
        std::optional<Culprit> culprit; // none: the game passed
        const char* text;
    };
    RunEnd foreign = end(check);
    foreign.submission = ReportedSubmission::another;
    RunEnd written = end(std::nullopt);
    written.workspace = WorkspaceAfterRun::written;
    // The cases keep c_str() pointers into this string, so it has to outlive them and must not be
    // changed after they are built.
    const std::string checked = "L'evaluateur holdout Tolvenar a refuse la soumission: "
                                "hidden_error=checks_failed_desktop invalid_seed_accepted";
    // The cases fix which fact wins. The sandbox's own refusal and a submission that is not the
    // run's outrank a failed check; a failed check outranks an error exit or the time limit; an
    // error exit with no failed check leaves the run unproven.
    const std::vector<Case> cases = {
        {"a check, then a clean end", end(check), Culprit::game, checked.c_str()},
        {"a check, then the browser exits with an error", end(check, BrowserEnd::error_exit),
         Culprit::game, checked.c_str()},
        {"a check, then the time limit", end(check, BrowserEnd::timed_out), Culprit::game,
         checked.c_str()},
        {"a check beside the sandbox's own refusal",
         end(check, BrowserEnd::error_exit, "hidden_error=sandbox_not_isolated\n"),
         Culprit::evaluator,
         "L'evaluateur holdout Tolvenar a refuse la soumission: "
         "hidden_error=sandbox_not_isolated"},
        {"a check on a submission not the run's", foreign, Culprit::evaluator,
         "L'evaluateur holdout Tolvenar a refuse la soumission."},
        {"a browser lost", end(lost, BrowserEnd::error_exit), Culprit::unproven,
         "L'evaluateur holdout Tolvenar a refuse la soumission: "
         "hidden_error=browser_closed_desktop"},
        {"every check passed, then an error exit", end(std::nullopt, BrowserEnd::error_exit),
         Culprit::unproven, "L'evaluateur holdout Tolvenar a refuse la soumission."},
        {"a workspace the page wrote", written, Culprit::evaluator,
         "L'evaluateur holdout Tolvenar a refuse la soumission."},
        {"a pass", end(std::nullopt), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto judged = judge_holdout_end(c.end);
        // Blame is expected exactly when there is a refusal, so an unexpected pass and an
        // unexpected refusal both stop here, before error() or the empty culprit is read.
        ASSERT_EQ(!judged.has_value(), c.culprit.has_value()) << c.name;
        if (!judged) {
            EXPECT_EQ(judged.error().culprit, *c.culprit) << c.name;
            EXPECT_EQ(judged.error().text, c.text) << c.name;
        }
    }
    // The same fact has the gate's code.
    EXPECT_EQ(judge_holdout_end(written).error().code, JudgeCode::submission_writable);
    EXPECT_EQ(judge_holdout_end(foreign).error().code, JudgeCode::sandbox_markers_missing);
}

TEST(HoldoutEvaluator, BadInputsAndAnOccupiedFolderTouchNothing) {
    test::TempAppDir dir;
    const fs::path run = dir.root() / "run";
    fs::create_directories(run / "workspace");
    auto short_suite = suite(2);
    auto five = suite();
    five.private_checks_total = 4;
    // One fault per pair: a digest of 63 characters, one of 64 ending in g, which is no hex digit,
    // a suite of two seeds, and one with four private checks instead of five.
    for (const auto& [digest, inputs] :
         {std::pair{std::string(63, 'a'), suite()}, std::pair{std::string(63, 'a') + "g", suite()},
          std::pair{kDigest, short_suite}, std::pair{kDigest, five}}) {
        EXPECT_EQ(run_hidden_holdout_evaluator(run, digest, inputs).error().text,
                  "Materiel holdout Tolvenar invalide.");
    }
    EXPECT_FALSE(fs::exists(run / "hidden-evaluation"));

    // A link at the name, even a dangling one, is left where it is.
    fs::create_directory_symlink(dir.root() / "nowhere", run / "hidden-evaluation");
    // The digest and suite are valid this time, so only the occupied name can cause the refusal.
    // The link's target does not exist, so a test that followed links would take the name as free.
    EXPECT_EQ(run_hidden_holdout_evaluator(run, kDigest, suite()).error().text,
              "Le dossier holdout Tolvenar doit etre neuf.");
    EXPECT_EQ(fs::symlink_status(run / "hidden-evaluation").type(), fs::file_type::symlink);
}

// 32 hex digits carry 128 bits, so two equal tokens in a row would mean a fixed or repeated source
// rather than chance.
TEST(HoldoutEvaluator, TheTokensAreFresh) {
    const std::string a = random_hex_token();
    EXPECT_EQ(a.size(), 32U);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, random_hex_token());
}

} // namespace
} // namespace kelvanor
