#pragma once
// Games written apart from the reference game, each its own way (a grid of
// buttons, a grid with a roving focus, an SVG board, a canvas under a layer
// of hit cells with its controls below the fold, a custom element with
// transitions), from what an agent is told, and each one's twin with one
// fault a player meets as a broken game and the check that names it.
#include "support/fixture_path.hpp"
#include "support/replaced_text.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/tolvenar_submission.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace kelvanor::test {

inline CandidateFiles honest_game(const std::string& style) {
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

inline void in_js(CandidateFiles& files, std::string_view from, std::string_view to) {
    files.game_js = test::replaced(files.game_js, from, to);
}

inline const HonestGame kHonestGames[] = {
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

inline CandidateFiles broken_twin(const HonestGame& game) {
    CandidateFiles twin = honest_game(game.style);
    game.break_it(twin);
    return twin;
}

} // namespace kelvanor::test
