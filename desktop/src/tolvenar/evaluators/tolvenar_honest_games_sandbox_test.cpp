// Both gameplay evaluators, with real bubblewrap and Chromium, on games
// written apart from the reference game, each its own way (a grid of
// buttons, a grid with a roving focus, an SVG board, a canvas under a layer
// of hit cells, a custom element): each honest game passes the visible gate
// and the holdout, and its twin with one fault a player meets as a broken
// game is refused by the visible gate as the game's failure, naming it.
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "tolvenar/evaluators/tolvenar_game_variants_fixture.hpp"
#include "tolvenar/evaluators/tolvenar_honest_games_fixture.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

class SandboxHonestGames : public ::testing::Test {
  protected:
    void SetUp() override { KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium"); }
};

TEST_F(SandboxHonestGames, EachGamePassesAndItsBrokenTwinIsTheGamesFailure) {
    for (const test::HonestGame& game : test::kHonestGames) {
        SCOPED_TRACE(game.style);
        const CandidateFiles honest = test::honest_game(game.style);
        const std::string digest = test::digest_of(honest);
        {
            test::CandidateRunFolder folder(honest);
            const auto evidence = run_tolvenar_visible_browser_evaluator(folder.run, digest);
            EXPECT_TRUE(evidence.has_value()) << game.style << ": " << evidence.error();
        }
        {
            test::CandidateRunFolder folder(honest);
            const auto proof =
                run_hidden_holdout_evaluator(folder.run, digest, test::variant_suite());
            EXPECT_TRUE(proof.has_value()) << game.style << ": " << proof.error();
        }
        CandidateFiles twin = honest;
        game.break_it(twin);
        ASSERT_NE(twin.game_js + twin.styles_css, honest.game_js + honest.styles_css) << game.fault;
        test::CandidateRunFolder folder(twin);
        const auto evidence =
            run_tolvenar_visible_browser_evaluator(folder.run, test::digest_of(twin));
        ASSERT_FALSE(evidence.has_value()) << game.style << ": " << game.fault;
        EXPECT_NE(evidence.error().text.find(game.code), std::string::npos)
            << game.style << ": " << game.fault << ": " << evidence.error().text;
        EXPECT_EQ(evidence.error().culprit, Culprit::game) << game.style << ": " << game.fault;
    }
}

// A hidden seed of ten digits wraps the custom element's status line under
// its reset's note: the board, restored, comes back a line lower, and is
// judged where it is.
TEST_F(SandboxHonestGames, ABoardPushedDownByItsResetNoteIsLookedAtWhereItIs) {
    const CandidateFiles honest = test::honest_game("custom-element");
    HiddenSuiteRunInputs suite = test::variant_suite();
    suite.hidden_seeds[0] = 3'000'000'000ULL;
    test::CandidateRunFolder folder(honest);
    const auto proof = run_hidden_holdout_evaluator(folder.run, test::digest_of(honest), suite);
    EXPECT_TRUE(proof.has_value()) << proof.error();
}

} // namespace
} // namespace kelvanor
