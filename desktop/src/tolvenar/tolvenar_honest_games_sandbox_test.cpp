// Both gameplay evaluators, with real bubblewrap and Chromium, on games
// written apart from the reference game, each its own way (a grid of
// buttons, a grid with a roving focus, an SVG board, a canvas under a layer
// of hit cells, a custom element): each honest game passes the visible gate
// and the holdout, and its twin with one fault a player meets as a broken
// game is refused by the visible gate as the game's failure, naming it.
#include "tolvenar/tolvenar_game_variants_fixture.hpp"

#include "support/fixture_path.hpp"
#include "support/temp_app_dir.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

class SandboxHonestGames : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists("/usr/lib/chromium/chromium")) {
            GTEST_SKIP() << "Chromium absent";
        }
    }
};

CandidateFiles honest_game(const std::string& style) {
    const std::string folder = "tolvenar/honest_games/" + style;
    return {test::read_text_file(test::fixture_path(folder, "index.html")),
            test::read_text_file(test::fixture_path(folder, "styles.css")),
            test::read_text_file(test::fixture_path(folder, "game.js"))};
}

struct HonestGame {
    const char* style;
    // The twin's fault, as a player meets it, and the check that names it.
    const char* fault;
    const char* code;
    std::function<void(CandidateFiles&)> break_it;
};

void in_js(CandidateFiles& files, std::string_view from, std::string_view to) {
    files.game_js = test::replaced(files.game_js, from, to);
}

const HonestGame kGames[] = {
    {"buttons", "the reset button does nothing", "button_reset",
     [](CandidateFiles& f) {
         in_js(f,
               "document.getElementById(\"resetBtn\").addEventListener(\"click\", () => {\n"
               "    reset();\n",
               "document.getElementById(\"resetBtn\").addEventListener(\"click\", () => {\n");
     }},
    // Key names of old browsers: no arrow press moves the focus or a path.
    {"gridcell-roving", "the arrow keys do nothing", "keyboard_input",
     [](CandidateFiles& f) {
         in_js(f, "const deltas = { ArrowUp: -N, ArrowDown: N, ArrowLeft: -1, ArrowRight: 1 };",
               "const deltas = { Up: -N, Down: N, Left: -1, Right: 1 };");
     }},
    // The API and the snapshot take the path; the board never shows it.
    {"svg", "a drawn path is not shown", "drawing_does_not_follow",
     [](CandidateFiles& f) {
         in_js(f, "else if (c.kind === \"path\") fill = FILL.path[c.path_color];", "");
     }},
    {"canvas", "the controls overflow a phone's width", "horizontal_overflow",
     [](CandidateFiles& f) { f.styles_css += "\n.controls { min-width: 420px; }\n"; }},
    // Every board built shifts the colours once more.
    {"custom-element", "the same seed gives another board each time", "seed_nondeterministic",
     [](CandidateFiles& f) {
         in_js(f, "  function layout(seed) {\n    acceptSeed(seed);\n",
               "  let built = 0;\n  function layout(seed) {\n    acceptSeed(seed);\n"
               "    built += 1;\n");
         in_js(f, "const offset = Math.floor(seedU32 / 8) % 3;",
               "const offset = (Math.floor(seedU32 / 8) + built) % 3;");
     }},
};

TEST_F(SandboxHonestGames, EachGamePassesAndItsBrokenTwinIsTheGamesFailure) {
    for (const HonestGame& game : kGames) {
        SCOPED_TRACE(game.style);
        const CandidateFiles honest = honest_game(game.style);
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

} // namespace
} // namespace kelvanor
