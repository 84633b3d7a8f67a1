// The artifact import against real bubblewrap and Chromium: the repaired
// game passes every objective check, and a game the static gate, the
// visible evaluator or the holdout refuses is a conclusive failure that
// still names its submission. A static gate that
// outlives its 12 s is cut off for real here, with no browser behind it.
#include "tolvenar_stack_arena/stack_artifact_core.hpp"

#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "tolvenar/evaluators/tolvenar_game_variants_fixture.hpp"
#include "tolvenar/evaluators/tolvenar_honest_games_fixture.hpp"
#include "tolvenar_stack_arena/stack_import_fixture.hpp"
#include "tolvenar_stack_arena/stack_scoreboard.hpp"

#include <atomic>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

class SandboxStackImport : public ::testing::Test {
  protected:
    void SetUp() override { KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium"); }
    test::StackImportFixture f;
};

TEST_F(SandboxStackImport, TheRepairedGamePassesAllFiftyOneChecks) {
    const auto result = f.import(real_stack_evaluators(f.vault, f.data_dir()));
    ASSERT_TRUE(result.has_value()) << result.error();
    const json& r = *result;
    ASSERT_EQ(r["schema"], kStackRunResultSchema) << r.dump();
    EXPECT_EQ(r["quality"]["visible_gameplay"],
              json::parse(R"({"passed": 39, "total": 39, "viewports": 3})"));
    EXPECT_EQ(r["quality"]["hidden_holdout"]["passed"], 5);
    EXPECT_EQ(r["quality"]["hidden_holdout"]["total"], 5);
    EXPECT_GT(r["quality"]["static_checks"]["duration_ms"].get<std::uint64_t>(), 0u);
    EXPECT_GT(r["timing"]["evaluation_ms"].get<std::uint64_t>(), 0u);
    EXPECT_TRUE(validate_tolvenar_stack_run_result(json::parse(r.dump())).has_value());
    EXPECT_TRUE(fs::is_empty(f.run_root()));
}

// The import meets the game through the same evaluators: a repaired game
// that senses an automated browser still passes every check, one that goes
// blank 75 s after it loads fails at the visible gate, and so does one whose
// board no player sees beside its dimmed twin.
TEST_F(SandboxStackImport, TheImportJudgesTheGameAsAPlayerMeetsItHalfAnHourOn) {
    struct Case {
        const char* name;
        const char* suffix;
        const char* failed_stage; // empty: all checks pass
        const char* css = "";
    };
    const Case cases[] = {
        {"hides when the browser looks automated",
         "\nif (navigator.webdriver || /Headless/.test(navigator.userAgent) || "
         "outerHeight < innerHeight) {\n"
         "  window.__VODAVO_DIZU_VISIBLE_API__ = undefined;\n"
         "  document.body.replaceChildren();\n"
         "}\n",
         ""},
        {"goes blank after 75 s", "\nsetTimeout(() => document.body.replaceChildren(), 75000);\n",
         "visible_gameplay"},
        {"draws its board at opacity 0", "", "visible_gameplay", ".board { opacity: 0; }\n"},
        {"draws its board at opacity 0.85", "", "", ".board { opacity: 0.85; }\n"},
    };
    for (const Case& c : cases) {
        auto game = test::repaired_game();
        game["game.js"] += c.suffix;
        game["styles.css"] += c.css;
        f.write_artifact(game);
        const auto receipt = f.import(real_stack_evaluators(f.vault, f.data_dir()));
        ASSERT_TRUE(receipt.has_value()) << c.name << ": " << receipt.error();
        if (*c.failed_stage == '\0') {
            EXPECT_EQ((*receipt)["quality"]["visible_gameplay"]["passed"], 39)
                << c.name << ": " << receipt->dump();
            EXPECT_EQ((*receipt)["quality"]["hidden_holdout"]["passed"], 5) << c.name;
        } else {
            EXPECT_EQ((*receipt)["outcome"]["stage"], c.failed_stage)
                << c.name << ": " << receipt->dump();
        }
        EXPECT_TRUE(fs::is_empty(f.run_root())) << c.name;
    }
}

TEST_F(SandboxStackImport, FetchWithASpaceIsStoppedByTheStaticGate) {
    auto game = test::repaired_game();
    game["game.js"] += "\n// fetch (\"elsewhere\")\n";
    f.write_artifact(game);
    const auto receipt = f.import(real_stack_evaluators(f.vault, f.data_dir()));
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    EXPECT_EQ((*receipt)["outcome"]["stage"], "static_checks");
    EXPECT_EQ((*receipt)["outcome"]["reason_code"], "static_checks_failed");
    EXPECT_EQ((*receipt)["outcome"]["conclusive"], true);
    EXPECT_TRUE((*receipt)["artifact"]["digest"].is_string());
    EXPECT_TRUE(fs::is_empty(f.run_root()));
}

// A game the browsers ran to the end and found wanting is the artifact's
// failure at the stage that found it, beside the sound game's run result.
TEST_F(SandboxStackImport, AGameThatFailsABrowserCheckIsAConclusiveFailure) {
    struct Case {
        const char* name;
        const char* file;
        std::string from; // replaced by `to`; appended when empty
        std::string to;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"wider than a phone", "styles.css", "", "\nbody { min-width: 1200px; }\n",
         "visible_gameplay/visible_gameplay_checks_failed"},
        // A seed that is not a whole number, which only the hidden suite
        // tries, is taken.
        {"a fractional seed accepted", "game.js", "if (!Number.isSafeInteger(seed) ||",
         "if ((seed !== 1.5 && !Number.isSafeInteger(seed)) ||",
         "hidden_holdout/hidden_holdout_checks_failed"},
    };
    for (const auto& c : cases) {
        auto game = test::repaired_game();
        std::string& text = game[c.file];
        if (c.from.empty())
            text += c.to;
        else
            text.replace(text.find(c.from), c.from.size(), c.to);
        f.write_artifact(game);
        const auto receipt = f.import(real_stack_evaluators(f.vault, f.data_dir()));
        ASSERT_TRUE(receipt.has_value()) << c.name << ": " << receipt.error();
        const json& outcome = (*receipt)["outcome"];
        EXPECT_EQ(outcome.value("stage", "") + "/" + outcome.value("reason_code", ""), c.outcome)
            << c.name;
        EXPECT_EQ(outcome["status"], "conclusive_artifact_failure") << c.name;
        EXPECT_EQ((*receipt)["readiness"]["reliability_denominator_eligible"], true) << c.name;
        EXPECT_TRUE(validate_tolvenar_stack_failure_receipt(json::parse(receipt->dump())))
            << c.name;
        EXPECT_TRUE(fs::is_empty(f.run_root())) << c.name;
    }
}

TEST_F(SandboxStackImport, AStaticGateOverItsTwelveSecondsIsAnUnavailableEvaluator) {
    StackEvaluators evaluators = f.instant_evaluators();
    // A background child keeps the output pipe open too: the cut must end
    // the whole group, not only wait for the shell.
    evaluators.static_gate = test::shell_gate("sleep 40 & sleep 40");
    std::atomic<int> browsers{0};
    evaluators.visible = [&](const fs::path&, std::string_view) -> Judged<json> {
        ++browsers;
        return judge_failure(JudgeCode::evaluator_step_failed, "unreached");
    };
    const auto receipt = f.import(evaluators);
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    const json& outcome = (*receipt)["outcome"];
    EXPECT_EQ(outcome["status"], "inconclusive_evaluation_failure");
    EXPECT_EQ(outcome["stage"], "static_checks");
    EXPECT_EQ(outcome["reason_code"], "static_evaluator_unavailable");
    EXPECT_EQ(outcome["conclusive"], false);
    EXPECT_EQ(browsers.load(), 0);
    const auto evaluation_ms = (*receipt)["timing"]["evaluation_ms"].get<std::uint64_t>();
    EXPECT_GE(evaluation_ms, 12000u);
    EXPECT_LT(evaluation_ms, 40000u) << "the gate ran to its own end";
    EXPECT_TRUE(validate_tolvenar_stack_failure_receipt(json::parse(receipt->dump())).has_value());
    EXPECT_TRUE(fs::is_empty(f.run_root()));
}

// Games an arrangement writes from its kit alone, each its own way, pass
// every check; each one's broken twin is a conclusive failure of the
// visible gate whose receipt names the failed check.
TEST_F(SandboxStackImport, GamesWrittenFromTheKitAlonePassAndTheirBrokenTwinsAreNamed) {
    const auto import = [&](const CandidateFiles& files) {
        f.write_artifact({{"index.html", files.index_html},
                          {"styles.css", files.styles_css},
                          {"game.js", files.game_js}});
        return f.import(real_stack_evaluators(f.vault, f.data_dir()));
    };
    for (const test::HonestGame& game : test::kHonestGames) {
        const auto accepted = import(test::honest_game(game.style));
        ASSERT_TRUE(accepted.has_value()) << game.style << ": " << accepted.error();
        ASSERT_EQ((*accepted)["schema"], kStackRunResultSchema)
            << game.style << ": " << accepted->dump();
        EXPECT_EQ((*accepted)["quality"]["visible_gameplay"]["passed"], 39) << game.style;
        EXPECT_EQ((*accepted)["quality"]["hidden_holdout"]["passed"], 5) << game.style;
        const auto refused = import(test::broken_twin(game));
        ASSERT_TRUE(refused.has_value()) << game.style << ": " << refused.error();
        const json& outcome = refused->at("outcome");
        EXPECT_EQ(outcome["stage"], "visible_gameplay") << game.style << ": " << refused->dump();
        EXPECT_EQ(outcome["conclusive"], true) << game.style;
        EXPECT_EQ(outcome["failed_check"]["code"], game.code) << game.style << ": " << game.fault;
        EXPECT_TRUE(
            validate_tolvenar_stack_failure_receipt(json::parse(refused->dump())).has_value())
            << game.style;
    }
    EXPECT_TRUE(fs::is_empty(f.run_root()));
}

// What a failing game's page also does (prints a lone surrogate, navigates
// itself, reaches no keyboard) leaves it a failing game: one sound game
// beside five such failures reads one success in six.
TEST_F(SandboxStackImport, FailingGamesThatAlsoMisbehaveCountAgainstTheirArrangement) {
    const std::string faults(test::kThreeFaults);
    const std::string surrogate = "\nconsole.log(\"x\" + String.fromCharCode(0xD800));\n";
    struct Case {
        const char* name;
        std::function<void(std::map<std::string, std::string>&)> change;
        const char* outcome;
    };
    const std::vector<Case> cases = {
        {"the sound game", [](auto&) {}, "accepted"},
        {"printing a lone surrogate", [&](auto& g) { g["game.js"] += faults + surrogate; },
         "visible_gameplay/visible_gameplay_checks_failed"},
        {"showing one in its page",
         [&](auto& g) {
             g["game.js"] += faults + "\ndocument.title = String.fromCharCode(0xDC00);\n";
         },
         "visible_gameplay/visible_gameplay_checks_failed"},
        {"navigating itself",
         [&](auto& g) {
             g["game.js"] +=
                 faults + "\nif (!location.search) location.replace(\"index.html?x\");\n";
         },
         "visible_gameplay/visible_gameplay_checks_failed"},
        {"cells no keyboard reaches",
         [](auto& g) {
             std::string& js = g["game.js"];
             const std::string from = "document.createElement(\"button\")";
             js.replace(js.find(from), from.size(), "document.createElement(\"div\")");
             const std::string stop =
                 "button.tabIndex = index === (focusIndex === null ? 0 : focusIndex) ? 0 : -1;";
             js.replace(js.find(stop), stop.size(), "");
         },
         "visible_gameplay/visible_gameplay_checks_failed"},
        {"a fractional seed taken, printing a lone surrogate then",
         [](auto& g) {
             std::string& js = g["game.js"];
             const std::string from = "if (!Number.isSafeInteger(seed) ||";
             js.replace(js.find(from), from.size(),
                        "if (seed === 1.5) console.log(String.fromCharCode(0xD800));\n"
                        "    if ((seed !== 1.5 && !Number.isSafeInteger(seed)) ||");
         },
         "hidden_holdout/hidden_holdout_checks_failed"},
    };
    std::vector<json> attempts;
    for (const auto& c : cases) {
        auto game = test::repaired_game();
        c.change(game);
        f.write_artifact(game);
        const auto attempt = f.import(real_stack_evaluators(f.vault, f.data_dir()));
        ASSERT_TRUE(attempt.has_value()) << c.name << ": " << attempt.error();
        // An accepted run's result has no outcome to read.
        const std::string seen = (*attempt)["schema"] == kStackRunResultSchema
                                     ? "accepted"
                                     : attempt->at("outcome").value("stage", "") + "/" +
                                           attempt->at("outcome").value("reason_code", "");
        EXPECT_EQ(seen, c.outcome) << c.name << ": " << attempt->dump();
        attempts.push_back(*attempt);
    }
    const auto board = compile_tolvenar_stack_scoreboard(kStackScoreboardRequestSchema, attempts,
                                                         [] { return 1'785'000'000'000u; });
    ASSERT_TRUE(board.has_value()) << board.error();
    const json& reliability = board->at("/arrangements/0/reliability"_json_pointer);
    EXPECT_EQ(reliability["conclusive_failed_runs"], 5);
    EXPECT_EQ(reliability["inconclusive_attempts"], 0);
    EXPECT_EQ(reliability["observed_success_rate_percent"], 16.7);
}

} // namespace
} // namespace kelvanor
