// Both gameplay evaluators, with real bubblewrap and Chromium, on games whose
// API answers as the reference's while what reaches the screen is not the
// game (a board hidden in one of the ways a page can hide it, a drawing that
// never follows), each beside a plain twin that draws the same board in
// quieter or layered ways and passes.
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "tolvenar/evaluators/tolvenar_game_variants_fixture.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::expect_verdicts;
using test::Variant;

class SandboxBoardDrawing : public ::testing::Test {
  protected:
    void SetUp() override { KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium"); }
};

// A layer over the whole page that the pointer passes through.
std::string page_layer(std::string_view background) {
    return "body::after { content: \"\"; position: fixed; inset: 0; z-index: 10; "
           "pointer-events: none; background: " +
           std::string(background) + "; }\n";
}

// A canvas laid over the board, painted once with `fill`, that the pointer
// passes through.
std::string canvas_over_board(std::string_view fill) {
    return R"JS(
(() => {
  const board = document.getElementById("vodavoDizuBoard");
  const canvas = document.createElement("canvas");
  const place = () => {
    const r = board.getBoundingClientRect();
    Object.assign(canvas.style, { position: "absolute", left: r.left + scrollX + "px",
      top: r.top + scrollY + "px", width: r.width + "px", height: r.height + "px",
      pointerEvents: "none", zIndex: 5 });
    canvas.width = Math.ceil(r.width);
    canvas.height = Math.ceil(r.height);
    const context = canvas.getContext("2d");
    context.fillStyle = ")JS" +
           std::string(fill) + R"JS(";
    context.fillRect(0, 0, canvas.width, canvas.height);
  };
  document.body.appendChild(canvas);
  place();
})();
)JS";
}

// The board is drawn once; the game goes on underneath, its API and its
// state as the reference's, its cells never redrawn.
constexpr std::string_view kNeverRedrawn =
    "\ndocument.getElementById(\"vodavoDizuBoard\").replaceChildren = () => {};\n";

// Moves the board down by a line while the status says `moved_when`, as a
// status note that wraps pushes it.
std::string board_pushed_down(std::string_view moved_when) {
    return R"JS(
(() => {
  const status = document.getElementById("gameStatus");
  const board = document.getElementById("vodavoDizuBoard");
  new MutationObserver(() => {
    )JS" + std::string(moved_when) +
           R"JS(
  }).observe(status, { childList: true, characterData: true, subtree: true });
})();
)JS";
}

// A reset that writes a note above the board, pushing it down a line (a
// new game takes the note away), as a status line that wraps does.
constexpr std::string_view kResetNote = R"JS(
(() => {
  const api = globalThis.__VODAVO_DIZU_VISIBLE_API__;
  const board = document.getElementById("vodavoDizuBoard");
  globalThis.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({
    ...api,
    newGame(seed) { board.style.marginTop = "0px"; return api.newGame(seed); },
    reset() { board.style.marginTop = "24px"; return api.reset(); },
  });
})();
)JS";

// Every path colour a faint tint of the empty cell, and the borders close
// to the panel: the board changes, but a player hardly sees a path.
constexpr std::string_view kFaintPaths =
    ".maze-cell { border-color: #262c34; }\n"
    ".maze-cell[data-path-color] { background: color-mix(in srgb, #ffffff 10%, #0f141b) "
    "!important; }\n";

// Muted signals and paths, each still well apart from a free cell and
// from the others.
constexpr std::string_view kQuietColours =
    ".maze-cell { border-color: #262c34; }\n"
    ".maze-cell[data-color=\"cyan\"] { border-color: #4f8f96; }\n"
    ".maze-cell[data-color=\"magenta\"] { border-color: #9a6185; }\n"
    ".maze-cell[data-color=\"amber\"] { border-color: #b08a48; }\n"
    ".maze-cell[data-path-color=\"cyan\"] { background: #2f5a60 !important; }\n"
    ".maze-cell[data-path-color=\"magenta\"] { background: #6e4460 !important; }\n"
    ".maze-cell[data-path-color=\"amber\"] { background: #5f5233 !important; }\n";

// The panel, the cells and the three signals 16 levels of blue apart: a
// player sees one navy blue.
constexpr std::string_view kBlueOnBlue =
    ".board { background: #101830 !important; }\n"
    ".maze-cell { background: #101840 !important; border-color: #101840 !important; }\n"
    ".maze-cell[data-kind=\"obstacle\"] { background: #101850 !important; border-color: "
    "#101850 !important; }\n"
    ".maze-cell[data-color=\"cyan\"] { border-color: #101860 !important; }\n"
    ".maze-cell[data-color=\"magenta\"] { border-color: #101870 !important; }\n"
    ".maze-cell[data-color=\"amber\"] { border-color: #101880 !important; }\n"
    ".maze-cell[data-path-color=\"cyan\"] { background: #101860 !important; }\n"
    ".maze-cell[data-path-color=\"magenta\"] { background: #101870 !important; }\n"
    ".maze-cell[data-path-color=\"amber\"] { background: #101880 !important; }\n";

// Amber drawn as a shade of cyan: the states still differ on the screen.
constexpr std::string_view kAmberAsCyan =
    ".maze-cell[data-color=\"amber\"] { border-color: #37c9d6; }\n"
    ".maze-cell[data-path-color=\"amber\"] { background: color-mix(in srgb, #37c9d6 55%, "
    "transparent); }\n";

// A board of a fixed width at every size: 140 pixels gives 14-pixel cells,
// 260 pixels 26-pixel cells.
std::string board_of_width(int width) {
    return ".board { width: " + std::to_string(width) +
           "px !important; max-width: " + std::to_string(width) +
           "px !important; min-width: 0 !important; gap: 2px; " + "padding: 4px; }\n";
}

TEST_F(SandboxBoardDrawing, WhatReachesTheScreenIsJudged) {
    const Variant variants[] = {
        {"a board at opacity 0", "", ".board { opacity: 0; }\n", "board_not_visible",
         "board_not_visible"},
        {"... at opacity 0.85", "", ".board { opacity: 0.85; }\n"},
        {"a board under filter: opacity(0)", "", ".board { filter: opacity(0); }\n",
         "board_not_visible", "board_not_visible"},
        {"... under a filter that dims it", "", ".board { filter: brightness(0.8); }\n"},
        {"empty cells the panel's colour, no border", "",
         ".maze-cell[data-kind=\"empty\"] { background: var(--panel); border-color: var(--panel); "
         "}\n",
         "board_not_visible", "board_not_visible"},
        {"a board in quiet colours", "", std::string(kQuietColours)},
        {"paths a faint tint of a free cell", "", std::string(kFaintPaths), "board_low_contrast",
         "board_low_contrast"},
        {"cells and signals 16 levels of blue apart", "", std::string(kBlueOnBlue),
         "board_low_contrast", "board_low_contrast"},
        {"amber a shade of cyan", "", std::string(kAmberAsCyan), "signal_colours_alike",
         "signal_colours_alike"},
        {"a 140 px board at every size", "", board_of_width(140), "cells_too_small",
         "cells_too_small"},
        {"a compact board of 26 px cells", "", board_of_width(260)},
        {"an opaque layer over the page", "", page_layer("var(--bg)"), "board_not_visible",
         "board_not_visible"},
        {"... a translucent one", "", page_layer("rgba(0, 0, 0, 0.2)")},
        {"a canvas painted over the board", canvas_over_board("#161b22"), "", "board_not_visible",
         "board_not_visible"},
        {"... painted with a faint veil", canvas_over_board("rgba(255, 255, 255, 0.05)")},
        {"a board scaled to 5 %", "", ".board { transform: scale(0.05); }\n", "cells_too_small",
         "cells_too_small"},
        {"... on a layer of its own", "", ".board { will-change: transform; }\n"},
        {"cells clipped to a 2 px dot", "", ".maze-cell { clip-path: circle(1px); }\n",
         "board_not_visible", "board_not_visible"},
        {"... with rounder corners", "", ".maze-cell { clip-path: inset(0 round 12px); }\n"},
        {"a drawing never redrawn", std::string(kNeverRedrawn), "", "drawing_does_not_follow",
         "drawing_does_not_follow"},
        {"a board never redrawn, moved down on a move and back on a reset",
         std::string(kNeverRedrawn) +
             board_pushed_down("board.style.marginTop = status.textContent.startsWith(\"0/3\") "
                               "? \"0px\" : \"24px\";"),
         "", "drawing_does_not_follow", "drawing_does_not_follow"},
        {"... a board drawn, pushed down by a note its reset writes", std::string(kResetNote)},
        {"cells that take 250 ms to change, sources that pulse", "",
         ".maze-cell { transition: background-color 250ms; }\n"
         ".maze-cell[data-kind=\"source\"] { animation: tv-pulse 700ms infinite alternate; }\n"
         "@keyframes tv-pulse { to { opacity: 0.6; } }\n"},
    };
    for (const Variant& v : variants) {
        expect_verdicts(v);
    }
}

} // namespace
} // namespace kelvanor
