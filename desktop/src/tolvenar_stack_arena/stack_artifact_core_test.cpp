/*
 * Tests the core below the dialogs: a checked request and folder go in, and a run result, a
 * failed-attempt receipt or an error text comes out. Most tests swap one evaluator, one edge or
 * one file on disk, import through the fixture, then compare the stage and reason of the outcome.
 * Two questions recur: is the game blamed or the evaluator, and is the run root empty again. Since
 * the run folder is gone after the import, tests that need its contents read them from inside a
 * replaced evaluator.
 */
#include "tolvenar_stack_arena/stack_artifact_core.hpp"

#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"

#include "platform/folder_tree.hpp"
#include "tolvenar/evaluators/tolvenar_static_rules_fixture.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_import_fixture.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Looks at the entry itself without following a link, so a dangling link at this name is not taken
// for an absent folder.
bool empty_or_absent(const fs::path& folder) {
    return !fs::exists(fs::symlink_status(folder)) || fs::is_empty(folder);
}

// Folds a document into one comparable string, such as "static_checks/static_checks_failed". A run
// result is recognised by its schema first, because the stage and reason are read from receipts
// only.
std::string outcome_of(const json& document) {
    if (document["schema"] == kStackRunResultSchema)
        return "accepted";
    return document["outcome"]["stage"].get<std::string>() + "/" +
           document["outcome"]["reason_code"].get<std::string>();
}

class StackArtifactCore : public ::testing::Test {
  protected:
    test::StackImportFixture f;
    // Must stay declared after f, which it is initialised from.
    StackEvaluators evaluators = f.instant_evaluators();
};

TEST_F(StackArtifactCore, AnAcceptedArtifactGivesOneSealedRunResult) {
    const auto result = f.import(evaluators);
    ASSERT_TRUE(result.has_value()) << result.error();
    const json& r = *result;
    EXPECT_EQ(r["schema"], kStackRunResultSchema);
    EXPECT_TRUE(validate_tolvenar_stack_run_result(r).has_value());
    const std::string id = r["run_id"];
    // Five characters of prefix plus 24 hexadecimal digits make 29; the search on the next line
    // starts at 5 to skip the prefix.
    ASSERT_EQ(id.size(), 29u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 5), std::string::npos);
    // Half an hour in milliseconds, taken from the request's stopwatch and not from the time the
    // evaluation took.
    EXPECT_EQ(r["timing"]["elapsed_ms"], 1800000);
    EXPECT_EQ(r["quality"]["visible_gameplay"]["passed"], 39);
    EXPECT_EQ(r["quality"]["hidden_holdout"]["total"], 5);
    std::uint64_t three_files = 0;
    for (const auto& [name, text] : test::repaired_game())
        three_files += text.size();
    // The run contract is counted too.
    EXPECT_GT(r["artifact"]["bytes_total"].get<std::uint64_t>(), three_files);
    EXPECT_TRUE(empty_or_absent(f.run_root() / id));
    // The run root itself stays for later imports; only the folder of this run goes.
    EXPECT_TRUE(fs::is_empty(f.run_root()));
    // The artifact folder is only read.
    EXPECT_EQ(test::read_text_file(f.artifact / "index.html"), test::repaired_game()["index.html"]);
}

// What the arrangement's agents find in the workspace tells them every name
// and rule the judge checks, in the run contract the evaluators see.
TEST_F(StackArtifactCore, TheRunContractTellsWhatTheJudgeDemands) {
    std::string written;
    // A copy taken before the replacement. The lambda calls it so the import goes on normally;
    // reading evaluators.visible inside would call the lambda itself.
    const auto visible = evaluators.visible;
    evaluators.visible = [&](const fs::path& run_folder, std::string_view digest) {
        written = test::read_text_file(run_folder / "workspace" / ".kelvanor-run-contract.json");
        return visible(run_folder, digest);
    };
    ASSERT_TRUE(f.import(evaluators).has_value());
    const auto contract = parse_json_strict(written);
    ASSERT_TRUE(contract) << contract.error();
    EXPECT_EQ((*contract)["schema"], "kelvanor.tolvenar_guided_run_contract.v1");
    EXPECT_EQ((*contract)["visible_gameplay_contract"],
              *parse_json_strict(kVisibleGameplayContractText));
    // Compared with an empty list rather than tested for emptiness, so a failure prints the rules
    // that are missing.
    EXPECT_EQ(test::gate_rules_not_told(*contract), std::vector<std::string>{});
    EXPECT_TRUE(check_stack_document_integrity(*contract, "du contrat"));
}

// The folder is checked once, before the confirmation; what the user does
// to it while the question is open meets the run's copy of the three files
// the check found, and whatever else it holds is never read.
TEST_F(StackArtifactCore, AFolderChangedAfterItsCheckAndTheClassification) {
    const auto game = test::repaired_game();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string outcome;
        // The rule of the submission check the receipt names; the reason
        // itself when none.
        std::string check = "";
    };
    // Two different refusals: here the folder no longer yields the three regular files, while the
    // next one means that the files were copied but break a rule on their contents.
    const std::string folder_invalid = "artifact_import/artifact_folder_contract_invalid";
    const std::string submission_invalid = "artifact_contract/artifact_submission_contract_invalid";
    // The last three cases separate two size rules. Three files of 300000 bytes, 900000 together,
    // give the topology code, while a single game.js of 600000 gives the out-of-bounds code. That
    // code has a lower side too: a style sheet of 6 bytes gets it as well.
    const std::vector<Case> cases = {
        {"a fourth file", [](const fs::path& d) { test::write_text_file(d / ".DS_Store", "x"); },
         "accepted"},
        {"an empty subfolder", [](const fs::path& d) { fs::create_directory(d / "assets"); },
         "accepted"},
        {"Index.html", [](const fs::path& d) { fs::rename(d / "index.html", d / "Index.html"); },
         folder_invalid},
        {"a link for a file",
         [](const fs::path& d) {
             // The real file is removed last, so the link is left dangling and no regular file
             // stands at the expected name.
             fs::rename(d / "game.js", d / "real.js");
             fs::create_symlink("real.js", d / "game.js");
             fs::remove(d / "real.js");
         },
         folder_invalid},
        {"a folder for a file",
         [](const fs::path& d) {
             fs::remove(d / "game.js");
             fs::create_directory(d / "game.js");
         },
         folder_invalid},
        {"two files", [](const fs::path& d) { fs::remove(d / "styles.css"); }, folder_invalid},
        {"three files of 300000 bytes",
         [](const fs::path& d) {
             for (const char* name : {"index.html", "styles.css", "game.js"})
                 test::write_text_file(d / name, std::string(300000, ' '));
         },
         submission_invalid, "submission_topology"},
        {"one file past the whole budget",
         [](const fs::path& d) { test::write_text_file(d / "game.js", std::string(600000, ' ')); },
         submission_invalid, "submission_file_out_of_bounds"},
        {"a small style sheet",
         [](const fs::path& d) { test::write_text_file(d / "styles.css", "body{}"); },
         submission_invalid, "submission_file_out_of_bounds"},
    };
    for (const auto& c : cases) {
        f.write_artifact(game);
        // The fixture runs the change between the folder check and the import, the moment when a
        // user could still touch the folder.
        const auto receipt =
            f.import_changed_after_check(evaluators, [&] { c.change(f.artifact); });
        ASSERT_TRUE(receipt.has_value()) << c.name << ": " << receipt.error();
        EXPECT_EQ(outcome_of(*receipt), c.outcome) << c.name;
        EXPECT_TRUE(fs::is_empty(f.run_root())) << c.name;
        if (c.outcome == "accepted")
            continue;
        // Both refusals are the submission's own fault, so the attempt counts. No digest is given,
        // because the files did not pass the submission check.
        EXPECT_EQ((*receipt)["outcome"]["conclusive"], true) << c.name;
        EXPECT_FALSE((*receipt)["artifact"]["digest"].is_string()) << c.name;
        // Without a rule of its own, the check is the reason after the slash:
        // "artifact_import/artifact_folder_contract_invalid" gives
        // "artifact_folder_contract_invalid".
        const std::string check =
            c.check.empty() ? c.outcome.substr(c.outcome.find('/') + 1) : c.check;
        EXPECT_EQ((*receipt)["outcome"]["failed_check"]["code"], check) << c.name;
    }
    // A folder gone before its handle was opened is the evaluator's to
    // report, never the game's.
    fs::remove_all(f.artifact);
    // A missing folder gets its own reason, apart from the contract fault that a missing file
    // gives.
    EXPECT_EQ(outcome_of(*f.import(evaluators)), "artifact_import/artifact_folder_unreadable");
}

// Here the files change before the import, names and sizes stay acceptable, and the fault lies in
// the text. Stage and reason are the same for every case, so only the failed check's code tells
// the user which rule was broken.
TEST_F(StackArtifactCore, SubmissionFaultsAndTheirClassification) {
    const auto game = test::repaired_game();
    // A file of the repaired game with one text put in place of another.
    const auto edited = [&](const char* name, std::string_view from, std::string_view to) {
        // The returned function outlives this call, so it copies the name and both views, which
        // point at string literals. The game is held by reference and must live as long as the
        // cases.
        return [=, &game](const fs::path& d) {
            std::string text = game.at(name);
            const auto at = text.find(from);
            // Stops only this lambda. Should the fixture's game lose the text, the failure names
            // it instead of leaving a case that changed nothing.
            ASSERT_NE(at, std::string::npos) << from;
            test::write_text_file(d / name, text.replace(at, from.size(), to));
        };
    };
    // The 2000 spaces of the last case are long enough to pass the size bounds, so the marker rule
    // is the one that answers.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        const char* check;
    } cases[] = {
        {"a board without its id", edited("index.html", "id=\"vodavoDizuBoard\"", "id=\"b\""),
         "submission_page_marker_missing"},
        {"an outside font",
         edited("styles.css", "}", "}\n@import \"https://fonts.example/f.css\";"),
         "submission_resource_forbidden"},
        {"a missing marker",
         [](const fs::path& d) { test::write_text_file(d / "game.js", std::string(2000, ' ')); },
         "submission_script_marker_missing"},
    };
    for (const auto& c : cases) {
        f.write_artifact(game);
        c.change(f.artifact);
        const auto receipt = f.import(evaluators);
        ASSERT_TRUE(receipt.has_value()) << c.name << ": " << receipt.error();
        EXPECT_EQ(outcome_of(*receipt), "artifact_contract/artifact_submission_contract_invalid")
            << c.name;
        EXPECT_EQ((*receipt)["outcome"]["conclusive"], true) << c.name;
        EXPECT_FALSE((*receipt)["artifact"]["digest"].is_string()) << c.name;
        EXPECT_EQ((*receipt)["outcome"]["failed_check"]["code"], c.check) << c.name;
        EXPECT_TRUE(fs::is_empty(f.run_root())) << c.name;
    }
}

TEST_F(StackArtifactCore, EvaluatorFaultsAndTheirClassification) {
    const auto fail_with = [](const char* text) {
        // Takes any arguments, so one helper fits evaluators with different parameters.
        return [=](auto&&...) -> Result<json> { return fail(text); };
    };
    // An evaluator's refusal as it comes: who failed, whatever its words.
    const auto refuse_as = [](Culprit culprit, const char* text, JudgeCode code) {
        // The failure's fields are in the order code, culprit, text, which differs from the order
        // of this helper's parameters.
        return [=](auto&&...) -> Judged<json> {
            return std::unexpected(JudgeFailure{code, culprit, text});
        };
    };
    struct Case {
        const char* name;
        std::function<void(StackEvaluators&)> change;
        std::string outcome;
        // The check the receipt names: the judge's code, else the reason.
        std::string check = "";
    };
    // For the gate the exit status decides the blame: 72 and 92 mean that the evaluator was
    // unavailable, while 91 and 1 are failed checks, each with its own code. The browser cases
    // depend on the culprit that comes with the refusal.
    const std::vector<Case> cases = {
        {"preflight", [&](StackEvaluators& e) { e.preflight = fail_with("x"); },
         "browser_preflight/browser_preflight_unavailable"},
        {"gate exit 72", [](StackEvaluators& e) { e.static_gate = test::shell_gate("exit 72"); },
         "static_checks/static_evaluator_unavailable"},
        {"gate exit 92", [](StackEvaluators& e) { e.static_gate = test::shell_gate("exit 92"); },
         "static_checks/static_evaluator_unavailable"},
        {"gate exit 91", [](StackEvaluators& e) { e.static_gate = test::shell_gate("exit 91"); },
         "static_checks/static_checks_failed", "static_resource_forbidden"},
        {"gate exit 1", [](StackEvaluators& e) { e.static_gate = test::shell_gate("exit 1"); },
         "static_checks/static_checks_failed", "static_marker_missing"},
        {"six checks",
         [](StackEvaluators& e) {
             // The script ends normally and prints a full report, but with a count of six checks.
             // A report that is not the expected one is the evaluator's fault, so the game is not
             // blamed.
             e.static_gate =
                 test::shell_gate("printf 'evaluator_marker=tolvenar-ollama-static-evaluator-ok\\n"
                                  "files_total=4\\nchecks_passed=6\\nreadonly_verified=true\\n'");
         },
         "static_checks/static_evaluator_unavailable"},
        // The words of a refusal decide nothing: each worded as the other.
        {"visible evaluator",
         [&](StackEvaluators& e) {
             // The text speaks of failed gameplay checks, yet the culprit is the evaluator, so the
             // outcome is inconclusive.
             e.visible = refuse_as(Culprit::evaluator,
                                   "L'evaluateur navigateur Tolvenar a refuse le navigateur "
                                   "isole: browser_error=gameplay_checks_failed "
                                   "browser_error=horizontal_overflow",
                                   JudgeCode::sandbox_refused);
         },
         "visible_gameplay/visible_evaluator_inconclusive", "sandbox_refused"},
        {"visible check failed",
         [&](StackEvaluators& e) {
             // The reverse: the text reads like a tool failure, but the culprit is the game, and
             // the attempt counts.
             e.visible = refuse_as(Culprit::game,
                                   "L'evaluateur navigateur Tolvenar a refuse le navigateur "
                                   "isole: browser_error=devtools_command_failed",
                                   JudgeCode::keyboard_input);
         },
         "visible_gameplay/visible_gameplay_checks_failed", "keyboard_input"},
        {"visible left unproven",
         [&](StackEvaluators& e) {
             // Unproven is handled like an evaluator failure: without proof against the game the
             // attempt stays inconclusive, though the judge's code is still reported.
             e.visible = refuse_as(Culprit::unproven, "x", JudgeCode::page_crashed);
         },
         "visible_gameplay/visible_evaluator_inconclusive", "page_crashed"},
        {"holdout driver",
         [&](StackEvaluators& e) {
             // The same pair of crossed wordings for the holdout, which has its own stage and
             // reasons.
             e.holdout = refuse_as(Culprit::evaluator,
                                   "L'evaluateur holdout Tolvenar a refuse la soumission: "
                                   "hidden_error=checks_failed_desktop seed_nondeterministic",
                                   JudgeCode::browser_closed);
         },
         "hidden_holdout/hidden_evaluator_inconclusive", "browser_closed"},
        {"holdout check failed",
         [&](StackEvaluators& e) {
             e.holdout = refuse_as(Culprit::game,
                                   "L'evaluateur holdout Tolvenar a refuse la soumission: "
                                   "hidden_error=browser_timeout_desktop",
                                   JudgeCode::board_not_visible);
         },
         "hidden_holdout/hidden_holdout_checks_failed", "board_not_visible"},
        // The holdout hands out no proof that counts a failed check.
        {"holdout proof of 4 of 5",
         [](StackEvaluators& e) {
             e.holdout = [](const fs::path&, std::string_view digest,
                            const HiddenSuiteRunInputs& suite) -> Judged<json> {
                 // Built for the right suite and digest, then altered, so the count of 4 is the
                 // only thing wrong with it.
                 json proof(
                     build_holdout_proof({"system", 700, std::string(64, 'c')}, suite, digest));
                 proof["private_checks_passed"] = 4;
                 return proof;
             };
         },
         "hidden_holdout/hidden_evaluator_inconclusive"},
        {"holdout proof of 4 of 5 for another submission",
         [](StackEvaluators& e) {
             e.holdout = [](const fs::path&, std::string_view,
                            const HiddenSuiteRunInputs& suite) -> Judged<json> {
                 // Wrong twice: the digest belongs to another submission and the count is 4. The
                 // outcome is the same as for the count alone.
                 json proof(build_holdout_proof({"system", 700, std::string(64, 'c')}, suite,
                                                std::string(64, 'e')));
                 proof["private_checks_passed"] = 4;
                 return proof;
             };
         },
         "hidden_holdout/hidden_evaluator_inconclusive"},
        {"no suite",
         [](StackEvaluators& e) {
             // A default result is a success holding an empty optional: the loading worked, but
             // there was no suite to run.
             e.load_suite = [] { return Result<std::optional<HiddenSuiteRunInputs>>(); };
         },
         "hidden_holdout/hidden_evaluator_inconclusive"},
    };
    for (const auto& c : cases) {
        // Starts from fresh evaluators each time, so a replacement does not carry over into the
        // next case.
        StackEvaluators changed = f.instant_evaluators();
        c.change(changed);
        const auto receipt = f.import(changed);
        ASSERT_TRUE(receipt.has_value()) << c.name << ": " << receipt.error();
        EXPECT_EQ(outcome_of(*receipt), c.outcome) << c.name;
        // Only a check the game failed blames it, and then it counts.
        const bool conclusive = c.outcome.ends_with("_checks_failed");
        // The two flags must agree: "static_checks_failed" sets both,
        // "static_evaluator_unavailable" neither. An inconclusive attempt thus stays out of the
        // reliability denominator.
        EXPECT_EQ((*receipt)["outcome"]["conclusive"], conclusive) << c.name;
        EXPECT_EQ((*receipt)["readiness"]["reliability_denominator_eligible"], conclusive)
            << c.name;
        const std::string check =
            c.check.empty() ? c.outcome.substr(c.outcome.find('/') + 1) : c.check;
        // Compares the whole entry, so whatever failed_check adds to the code is covered too.
        EXPECT_EQ((*receipt)["outcome"]["failed_check"],
                  json(failed_check(std::string_view(check))))
            << c.name;
        // The evaluators' own lines never reach the receipt.
        EXPECT_EQ(receipt->dump().find("_error="), std::string::npos) << c.name;
        // Every one of them came after the submission check.
        EXPECT_TRUE((*receipt)["artifact"]["digest"].is_string()) << c.name;
        EXPECT_GT((*receipt)["artifact"]["bytes_total"].get<std::uint64_t>(), 0u) << c.name;
        // The receipt must not reveal where the run took place on the user's disk.
        EXPECT_EQ(receipt->dump().find(f.temp.root().string()), std::string::npos) << c.name;
    }
}

TEST_F(StackArtifactCore, GateOutputIsReadTrimmed) {
    std::string spaced(test::kInstantGateScript);
    // Thirteen is the length of the text being replaced. The last printf now ends its line with a
    // space and a carriage return before the line feed. If the script no longer held this text,
    // replace would throw, so the test cannot pass unchanged by accident.
    spaced.replace(spaced.rfind("printf \"%s\\n\""), 13, "printf \"%s \\r\\n\"");
    // Nine characters again matched exactly: this puts a space after the equals sign. The call
    // edits the string in place, so the result holds both changes.
    const std::string with_cr = spaced.replace(spaced.find("=${d%% *}"), 9, "= ${d%% *}");
    evaluators.static_gate = test::shell_gate(with_cr);
    const auto result = f.import(evaluators);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(outcome_of(*result), "accepted");
}

// The visible evaluator hands out evidence only when every check passed:
// evidence that counts 38 of its 39 is no verdict on the game.
TEST_F(StackArtifactCore, EvidenceTheEvaluatorNeverHandsOutIsNoVerdict) {
    // Apart from the count, the evidence is what the instant evaluator returns for this digest.
    evaluators.visible = [](const fs::path&, std::string_view digest) -> Judged<json> {
        json evidence = test::instant_evidence(digest);
        evidence["checks_passed"] = 38;
        return evidence;
    };
    const auto receipt = f.import(evaluators);
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    EXPECT_EQ(outcome_of(*receipt), "visible_gameplay/visible_evaluator_inconclusive");
    // No verdict means an inconclusive status, although the evaluator itself reported success.
    EXPECT_EQ((*receipt)["outcome"]["status"], "inconclusive_evaluation_failure");
}

TEST_F(StackArtifactCore, ASuiteSealedAgainStopsBeforeTheBrowsers) {
    int browser_runs = 0;
    evaluators.visible = [&](const fs::path&, std::string_view) -> Judged<json> {
        ++browser_runs;
        // Would end the import at the visible stage, so the holdout stage expected below also
        // shows that this was not reached.
        return judge_failure(JudgeCode::evaluator_step_failed);
    };
    // The plan still refers to the suite sealed before, so the suite found by the run no longer
    // matches it.
    f.seal_suite(true);
    const auto receipt = f.import(evaluators);
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    // The stage names the holdout although no browser ran: the suite is looked at before the
    // visible evaluator is started.
    EXPECT_EQ(outcome_of(*receipt), "hidden_holdout/hidden_evaluator_inconclusive");
    EXPECT_EQ((*receipt)["outcome"]["conclusive"], false);
    EXPECT_EQ(browser_runs, 0);
}

TEST_F(StackArtifactCore, TheImportLockIsOnlyTriedAndAlwaysReleased) {
    {
        // Held until the closing brace. The import runs on this same thread, so if it waited for
        // the slot the test would hang instead of getting the text.
        const auto held = RunSlotHold::claim(f.slot, "");
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(test::error_of(f.import(evaluators)), "Un import Tolvenar est deja en cours.");
        // Refused before the disk was touched: not even the run root exists.
        EXPECT_FALSE(fs::exists(f.run_root()));
    }
    f.request().timing.ended_at_ms = f.request().timing.started_at_ms;
    EXPECT_EQ(test::error_of(f.import(evaluators)), "Chronometre Tolvenar invalide.");
    // Restores a valid stopwatch, five seconds long, for the imports that follow.
    f.request().timing.ended_at_ms = f.request().timing.started_at_ms + 5000;

    // An evaluator that throws leaves neither the lock held nor the folder.
    StackEvaluators throwing = evaluators;
    throwing.preflight = [](const fs::path&) -> Result<json> { throw std::runtime_error("boom"); };
    // The exception must reach the caller, and the folder must be gone by then.
    EXPECT_THROW((void)f.import(throwing), std::runtime_error);
    EXPECT_TRUE(fs::is_empty(f.run_root()));

    // Works only if the throwing import released the slot. The claim after it shows the same for
    // an import that ends normally.
    EXPECT_TRUE(f.import(evaluators).has_value());
    EXPECT_TRUE(RunSlotHold::claim(f.slot, "").has_value());
}

TEST_F(StackArtifactCore, OnePlanImportedTwiceGetsTwoRunIds) {
    // A failing first evaluator is enough here, as a receipt carries an id too and the rest of the
    // evaluation can be skipped.
    evaluators.preflight = [](const fs::path&) -> Result<json> { return fail("x"); };
    const auto first = f.import(evaluators);
    const auto second = f.import(evaluators);
    ASSERT_TRUE(first.has_value() && second.has_value());
    // Plan and stopwatch are identical, so the difference can only come from the fresh random
    // bytes.
    EXPECT_NE((*first)["attempt_id"], (*second)["attempt_id"]);
    EXPECT_EQ((*first)["attempt_id"].get<std::string>().substr(0, 5), "tvsf-");
}

// The run root is made on first use, one level only: a missing data folder
// is a failure, and so is none at all.
TEST_F(StackArtifactCore, TheRunRootIsMadeInAnExistingDataFolderOnly) {
    // Kept so the real folder can be put back for the last part of the test.
    const fs::path data = f.data_dir();
    f.app.data_dir.clear();
    EXPECT_EQ(test::error_of(f.import(evaluators)), "Dossier local Kelvanor indisponible.");
    // The parent is missing as well, so making the run root here would need several levels. The
    // check below confirms that none was made.
    f.app.data_dir = f.temp.root() / "manque" / "data";
    EXPECT_EQ(test::error_of(f.import(evaluators)),
              "Creation du dossier prive Tolvenar impossible.");
    EXPECT_FALSE(fs::exists(f.app.data_dir));
    f.app.data_dir = data;
    // The same fixture succeeds once the data folder exists, and the run root remains afterwards,
    // empty.
    ASSERT_TRUE(f.import(evaluators).has_value());
    EXPECT_TRUE(fs::is_directory(f.run_root()));
    EXPECT_TRUE(fs::is_empty(f.run_root()));
}

TEST_F(StackArtifactCore, ARunRootThatIsNoFolderGivesAWorkspaceReceipt) {
    const fs::path elsewhere = f.temp.root() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(f.data_dir());
    // A link to a real folder and a plain file must end alike.
    for (const bool as_link : {true, false}) {
        // Removes the link of the previous round and not the folder it points to.
        fs::remove_all(f.run_root());
        if (as_link)
            fs::create_directory_symlink(elsewhere, f.run_root());
        else
            test::write_text_file(f.run_root(), "not a folder");
        const auto receipt = f.import(evaluators);
        ASSERT_TRUE(receipt.has_value()) << receipt.error();
        EXPECT_EQ(outcome_of(*receipt), "temporary_workspace/temporary_workspace_unavailable");
        // The road refused before the body ran, so no evaluation time was measured and no file was
        // read.
        EXPECT_EQ((*receipt)["timing"]["evaluation_ms"], 0);
        EXPECT_EQ((*receipt)["artifact"]["digest"], nullptr);
        // Shows that nothing was written through the link.
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

TEST_F(StackArtifactCore, AnUnremovableRunFolderDropsTheOutcome) {
    StackCoreEdges edges = real_stack_core_edges();
    std::atomic<int> removals = 0;
    // Really removes the tree but reports a failure, so the test leaves nothing behind while the
    // import takes the path of a folder that stayed.
    edges.remove_run_folder = [&](const UniqueFd& root, const std::string& name) {
        ++removals;
        (void)remove_tree_in_confirmed(root, name);
        return false;
    };
    // The artifact was accepted, yet the caller gets the removal text and no run result.
    EXPECT_EQ(test::error_of(f.import(evaluators, edges)),
              "Le workspace temporaire du ring n'a pas pu etre supprime.");
    // One attempt, without a retry after the failure.
    EXPECT_EQ(removals, 1);
    // A run folder that could not be made yet is there: removed, or the
    // removal text.
    edges.fill_random = [](std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), 1); };
    // Same constant bytes, but with the real removal; the other set keeps the failing one. Equal
    // entropy, plan and start make every import below use the same run id.
    StackCoreEdges fixed = real_stack_core_edges();
    fixed.fill_random = edges.fill_random;
    evaluators.preflight = [](const fs::path&) -> Result<json> { return fail("x"); };
    const auto first = f.import(evaluators, fixed);
    ASSERT_TRUE(first.has_value());
    // A receipt's id differs from the run id only in its prefix, so replacing the first five
    // characters gives the folder's name.
    const std::string run_id = "tvsr-" + (*first)["attempt_id"].get<std::string>().substr(5);
    // A plain file now occupies the name that the next import needs, so its run folder cannot be
    // made fresh.
    test::write_text_file(f.run_root() / run_id, "left over");
    const auto second = f.import(evaluators, fixed);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(outcome_of(*second), "temporary_workspace/temporary_workspace_unavailable");
    // The obstacle was cleared along with the refusal, so a later import with this id would find
    // the name free.
    EXPECT_TRUE(fs::is_empty(f.run_root()));
    // Put back for the second half: with the failing removal the same obstacle gives the text and
    // no receipt.
    test::write_text_file(f.run_root() / run_id, "left over");
    EXPECT_EQ(test::error_of(f.import(evaluators, edges)),
              "Le workspace temporaire du ring n'a pas pu etre supprime.");
}

} // namespace
} // namespace kelvanor
