/*
 * Drives the stack commands as the page does, through the registered table and the dispatcher,
 * with scripted dialogs in place of the user. One fixture covers plans, kits, imports and finish
 * reviews over a temporary app directory; the other compiles scoreboards and appends them to a
 * ledger. Documents are chained between calls: a compiled plan is exported or imported, and a
 * receipt or scoreboard is appended as it was answered. A scripted dialog answer has to be queued
 * before the call that will ask for it. The refusal tests also check that no dialog was shown too
 * early.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/ledger_append_road_test.hpp"
#include "command/tolvenar_commands.hpp"

#include "support/scripted_dialogs.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar_stack_arena/stack_attempt_fixture.hpp"
#include "tolvenar_stack_arena/stack_scoreboard_fixture.hpp"
#include "tolvenar_stack_arena/tolvenar_finish_review_check.hpp"
#include "tolvenar_stack_arena/tolvenar_finish_review_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// The page's road: the real table, dispatcher, embedded tasks and vault.
class StackCommandRoad : public ::testing::Test {
  protected:
    // A constructor cannot use ASSERT, so a failed registration is only reported here and the test
    // body still runs. The context is built in the body, from members that are already initialised
    // by then.
    StackCommandRoad() {
        EXPECT_TRUE(register_tolvenar_commands(table_).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), dialogs_, nullptr}});
        fs::create_directories(temp_.app_data());
        // The folder for kits must exist before a test runs: the picker is scripted to return it,
        // and one test checks that it is still empty.
        fs::create_directories(parent_);
    }
    Result<json> call(const std::string& name, json args) {
        return test::dispatch_and_parse(table_, context_, name, std::move(args));
    }
    // The task id is the only part a test varies. The two stages, planner then builder, fix what
    // the export tests expect, namely two handoffs with the builder as number 02.
    Result<json> compile(const std::string& task_id = "vodavo-dizu-greenfield-v1") {
        const json request = {{"schema", "kelvanor.tolvenar_stack_plan_compile_request.v1"},
                              {"task_id", task_id},
                              {"label", "Kimi conçoit · Grok construit"},
                              {"target_runs", 3},
                              {"stages",
                               {{{"role", "planner"},
                                 {"provider", "moonshot_kimi"},
                                 {"identity", "Kimi"},
                                 {"version", "K2"}},
                                {{"role", "builder"},
                                 {"provider", "xai_grok"},
                                 {"identity", "Grok Code"},
                                 {"version", "4.2"}}}},
                              {"cost_profile", {{"monthly_subscription_eur", 25.0}}}};
        return call("compile_tolvenar_stack_plan", {{"request", request}});
    }
    Result<json> export_kit(const json& plan) {
        return call("export_tolvenar_stack_starter",
                    {{"request",
                      {{"schema", "kelvanor.tolvenar_stack_starter_export_request.v1"},
                       {"stack_plan", plan}}}});
    }

    test::TempAppDir temp_;
    // The fixture keeps its own share of the dialogs that the app handle uses, so a test can queue
    // answers before a call and read afterwards what was asked.
    std::shared_ptr<test::ScriptedDialogs> dialogs_ = std::make_shared<test::ScriptedDialogs>();
    // Built from temp_.root(), so it has to stay declared after `temp_`: members are initialised
    // in the order of their declaration.
    fs::path parent_ = temp_.root() / "kits";
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

// Each task goes through the whole path, and both kits land under the same parent folder. The
// folder name is read from the answer and not assumed, so the files are looked for where the
// export says it put them.
TEST_F(StackCommandRoad, CompileThenExportBothTasks) {
    for (const char* task : {"vodavo-dizu-greenfield-v1", "vodavo-dizu-repair-v1"}) {
        const auto plan = compile(task);
        ASSERT_TRUE(plan) << plan.error();
        // The request sends 25.0 and the check uses 25. JSON numbers compare by value here, so
        // this does not tell an integer from a float in the plan.
        EXPECT_EQ((*plan)["cost_profile"]["monthly_subscription_eur"], 25);
        // No suite was sealed in this app directory, and the plan says so in its status while the
        // compile still succeeds.
        EXPECT_EQ((*plan)["hidden_suite_ref"]["status"], "not_sealed");
        dialogs_->will_pick(parent_);
        const auto result = export_kit(*plan);
        ASSERT_TRUE(result) << result.error();
        // The kit must carry the same starter bundle digest as the plan it was exported from,
        // which ties the files on disk to the chosen task.
        EXPECT_EQ((*result)["starter_bundle_sha256"], (*plan)["task"]["starter_bundle_sha256"]);
        EXPECT_EQ((*result)["handoffs_total"], 2);
        const fs::path kit = parent_ / (*result)["folder_name"].get<std::string>();
        EXPECT_TRUE(fs::is_regular_file(kit / "workspace" / "game.js"));
        EXPECT_TRUE(fs::is_regular_file(kit / "handoffs" / "02-builder.md"));
    }
    // The picker ran off the main thread, on the dispatcher's pool.
    for (const auto& id : dialogs_->asking_threads())
        EXPECT_NE(id, std::this_thread::get_id());
}

// The seal and the compile are separate commands that meet only in the vault. The plan must pick
// up the digest of the receipt that the seal returned, and only then count as ready for
// evaluation.
TEST_F(StackCommandRoad, ASealedSuiteMakesThePlanEvaluable) {
    const json seal = {{"schema", "kelvanor.tolvenar_hidden_suite_seal_request.v1"},
                       {"benchmark_id", "vodavo-dizu-v1"},
                       {"hidden_seed_count", 5},
                       {"replace_existing", false}};
    const auto sealed = call("seal_tolvenar_hidden_suite", {{"request", seal}});
    ASSERT_TRUE(sealed) << sealed.error();
    const auto plan = compile();
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ((*plan)["hidden_suite_ref"]["receipt_digest"],
              (*sealed)["receipt"]["integrity"]["digest"]);
    EXPECT_EQ((*plan)["readiness"]["artifact_evaluation_ready"], true);
}

// The import is followed up to its folder check. A request that fails to decode asks nothing, and
// a folder that lacks a file is refused after the picker but before the confirmation.
TEST_F(StackCommandRoad, AnImportThroughThePagesRoad) {
    const json seal = {{"schema", "kelvanor.tolvenar_hidden_suite_seal_request.v1"},
                       {"benchmark_id", "vodavo-dizu-v1"},
                       {"hidden_seed_count", 5}};
    ASSERT_TRUE(call("seal_tolvenar_hidden_suite", {{"request", seal}}));
    const auto plan = compile();
    ASSERT_TRUE(plan) << plan.error();
    // The timing covers 61000 - 1000 = 60000 ms. `autonomy` is given in its array form, so its
    // three counters are read by position.
    json request = {{"schema", "kelvanor.tolvenar_stack_run_request.v1"},
                    {"stack_plan", *plan},
                    {"timing", {{"started_at_ms", 1000}, {"ended_at_ms", 61000}}},
                    {"autonomy", {0, 0, 2}},
                    {"cost_observation", {{"quota_unit", "unknown"}}},
                    {"consent", test::import_consent()}};
    // A counter with a fraction is refused while decoding, before any dialog.
    json fractional = request;
    fractional["autonomy"] = {0.5, 0, 2};
    // No folder has been queued for the picker at this point. The refusal has to come from
    // decoding alone, which the empty list of folder titles confirms.
    EXPECT_FALSE(call("evaluate_tolvenar_stack_artifact", {{"request", fractional}}));
    EXPECT_TRUE(dialogs_->folder_titles().empty());

    // Two of the three files: named before the question, nothing recorded.
    const fs::path final_folder = temp_.root() / "final";
    fs::create_directories(final_folder);
    test::write_text_file(final_folder / "index.html", "<p></p>");
    test::write_text_file(final_folder / "game.js", "1");
    dialogs_->will_pick(final_folder);
    const auto refused = call("evaluate_tolvenar_stack_artifact", {{"request", request}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Dossier final non conforme: il manque styles.css. Choisis le "
                               "dossier qui contient index.html, styles.css et game.js.");
    // No confirmation was asked, so the owner is not asked to agree to an import that cannot go
    // ahead.
    EXPECT_TRUE(dialogs_->confirms().empty());
    // Exactly one folder question was asked over both calls, which shows again that the fractional
    // request never reached the picker. An empty list of threads would pass the loop below, so
    // this count also gives that loop its meaning.
    ASSERT_EQ(dialogs_->folder_titles().size(), 1u);
    for (const auto& id : dialogs_->asking_threads())
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(StackCommandRoad, RefusalsWriteNothing) {
    // The schema is wrong too, yet the missing label is what gets reported: a request has to
    // decode before its contract is looked at.
    const auto refused =
        call("compile_tolvenar_stack_plan", {{"request", {{"schema", "x"}, {"target_runs", 3.0}}}});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("missing field `label`"), std::string::npos) << refused.error();
    json plan = *compile();
    // A handoff's file name contains the stage's role, as in 02-builder.md, so a role holding a
    // path could lead out of the kit folder. The plan must be refused before the picker opens and
    // before anything is written.
    plan["handoff"]["stage_cards"][0]["role"] = "../escape";
    const auto crafted = export_kit(plan);
    ASSERT_FALSE(crafted);
    EXPECT_EQ(crafted.error(), "Handoff de stack incoherent.");
    EXPECT_TRUE(dialogs_->folder_titles().empty());
    EXPECT_TRUE(fs::is_empty(parent_));
}

// The scoreboard as the page compiles and records it: one call over the
// attempts the page keeps, then the ledger's own check of what it answered.
class StackScoreboardRoad : public ::testing::Test {
  protected:
    StackScoreboardRoad() { EXPECT_TRUE(register_tolvenar_commands(road_.table).has_value()); }
    Result<json> compile(json request) {
        return road_.call("compile_tolvenar_stack_scoreboard", {{"request", std::move(request)}});
    }
    static constexpr const char* kSchema = "kelvanor.tolvenar_stack_scoreboard_request.v2";

    test::LedgerAppendRoad road_{"tolvenar_stack_scoreboard_compiled"};
};

// The same attempts are compiled as an object, as an array and by the module directly, and the
// three results must agree. A fresh result is then appended to the ledger, and an edited copy of
// it must be refused.
TEST_F(StackScoreboardRoad, CompiledFromThePagesAttemptsAndRecorded) {
    const auto attempts = test::owner_scoreboard_attempts();
    // Other members are ignored; the array form reads the same two.
    auto board = compile({{"schema", kSchema}, {"runs", attempts}, {"page", "resultats"}});
    ASSERT_TRUE(board) << board.error();
    auto positional = compile(json::array({kSchema, attempts}));
    ASSERT_TRUE(positional) << positional.error();
    // The same document as the module's, but for the time of the compile.
    json expected = *test::owner_scoreboard();
    // The three documents were compiled at different times, so the time is removed, and
    // `integrity` with it. What remains must be equal member for member.
    for (json* document : {&expected, &*board, &*positional}) {
        document->erase("compiled_at_ms");
        document->erase("integrity");
    }
    EXPECT_EQ(*board, expected);
    EXPECT_EQ(*positional, expected);
    // The compile keeps nothing.
    EXPECT_FALSE(std::filesystem::exists(road_.temp.app_data()) &&
                 !std::filesystem::is_empty(road_.temp.app_data()));

    // Compiled again because the loop above removed members from `board`, and the ledger has to be
    // given the complete document as the command answers it.
    const auto sealed = compile({{"schema", kSchema}, {"runs", attempts}});
    ASSERT_TRUE(sealed) << sealed.error();
    const auto appended = road_.append(*sealed);
    ASSERT_TRUE(appended) << appended.error();
    json edited = *sealed;
    // Only this count changes and the rest of the document stays as compiled. The refusal shows
    // that the ledger checks the figures and does not just record what it is sent.
    edited["arrangements"][0]["runs_recorded"] = 4;
    const auto refused = road_.append(edited);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Agrégat Tolvenar Stack Arena incoherent.");
}

TEST_F(StackScoreboardRoad, RefusalsWithTheirTexts) {
    test::StackAttemptBuilder build;
    const json greenfield = build.run(build.plan("Kimi planifie", test::kSubscriptionStages));
    const json repair = build.run(build.plan("Kimi repare", test::kSubscriptionStages, std::nullopt,
                                             "vodavo-dizu-repair-v1"));
    // The parentheses matter: a count and a value make an array of 101 copies of the attempt, one
    // more than the limit of 100. With braces it would be an array of two elements, the number 101
    // and one attempt.
    const json too_many(101, greenfield);
    struct Case {
        const char* name;
        json request;
        std::string error;
    };
    // The cases mix two kinds of refusal. Wrong shapes, such as a string for `runs` or a third
    // array element, fail in decoding; the others decode and are refused by the scoreboard's own
    // rules. The three-element array also has an empty list of runs, but its length is reported
    // first.
    const Case cases[] = {
        {"another contract",
         {{"schema", "kelvanor.tolvenar_stack_scoreboard_request.v1"},
          {"runs", json::array({greenfield})}},
         "Contrat de classement Tolvenar invalide."},
        {"no attempt",
         {{"schema", kSchema}, {"runs", json::array()}},
         "Le ring doit contenir entre 1 et 100 tentatives."},
        {"101 attempts",
         {{"schema", kSchema}, {"runs", too_many}},
         "Le ring doit contenir entre 1 et 100 tentatives."},
        {"both tracks",
         {{"schema", kSchema}, {"runs", json::array({repair, greenfield})}},
         "Les pistes greenfield et maintenance exigent des tableaux separes."},
        {"an attempt that is no document",
         {{"schema", kSchema}, {"runs", json::array({3})}},
         "Type de tentative Tolvenar inconnu."},
        {"runs not a list",
         {{"schema", kSchema}, {"runs", "x"}},
         "invalid type: string \"x\", expected a sequence"},
        {"no runs", {{"schema", kSchema}}, "missing field `runs`"},
        {"a third element", json::array({kSchema, json::array(), 1}),
         "invalid length 3, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = compile(c.request);
        ASSERT_FALSE(refused);
        // The text is searched for and not compared whole, because a decoding error also names the
        // argument and the command in front of it.
        EXPECT_NE(refused.error().find(c.error), std::string::npos) << refused.error();
    }
}

// A review goes from the request through the confirmation to a receipt, and from there to the
// ledger. The command can issue several receipts for one run; it is the ledger that accepts only
// the first.
TEST_F(StackCommandRoad, AFinishReviewThroughThePagesRoad) {
    const json request = test::finish_request_json();
    // A grade above 255 is refused while decoding, before any dialog.
    json too_high = request;
    // The grade is one above the highest value that decodes, 255, so the refusal is about the
    // number's range and not about the rubric's own scale.
    too_high["rubric"]["desktop_finish"] = 256;
    const auto refused = call("record_tolvenar_stack_finish_review", {{"request", too_high}});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("invalid value: integer `256`"), std::string::npos)
        << refused.error();
    EXPECT_TRUE(dialogs_->confirms().empty());

    dialogs_->will_confirm(true);
    const auto receipt = call("record_tolvenar_stack_finish_review", {{"request", request}});
    ASSERT_TRUE(receipt) << receipt.error();
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(*receipt)), "");
    // The receipt must point at the run it grades by that run's digest, which links the review to
    // one exact result.
    EXPECT_EQ((*receipt)["source_ref"]["run_integrity_digest"],
              request["run_result"]["integrity"]["digest"]);
    ASSERT_EQ(dialogs_->confirms().size(), 1u);
    // The question shown to the owner must contain this figure, so the result of the grading is
    // visible before it is confirmed.
    EXPECT_NE(dialogs_->confirms()[0].message.find("(3.2/4)"), std::string::npos);
    for (const auto& id : dialogs_->asking_threads())
        EXPECT_NE(id, std::this_thread::get_id());

    // The same request is sent again with the opposite answer. Declining is returned as an error,
    // so the page gets no receipt that it could append.
    dialogs_->will_confirm(false);
    EXPECT_EQ(test::error_of(call("record_tolvenar_stack_finish_review", {{"request", request}})),
              "Revue de finition annulee.");

    // The ledger records the receipt as the page appends it, once per run.
    const test::LedgerAppendRoad ledger("tolvenar_stack_finish_review_recorded");
    const auto appended = ledger.append(*receipt);
    ASSERT_TRUE(appended) << appended.error();
    json regraded = request;
    // Another grade makes a different receipt for the same run. The ledger still refuses it, so
    // the rule of one review goes by the run and not by the receipt's content.
    regraded["rubric"]["mobile_finish"] = 4;
    dialogs_->will_confirm(true);
    const auto second = call("record_tolvenar_stack_finish_review", {{"request", regraded}});
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(test::error_of(ledger.append(*second)),
              "Une revue de finition existe deja pour ce run Tolvenar.");
}

} // namespace
} // namespace kelvanor
