// Both gameplay evaluators, with real bubblewrap and Chromium, on games whose
// API answers as the reference's while what reaches the screen is not the
// game (a board hidden in one of the ways a page can hide it, a drawing that
// never follows), each beside a plain twin that draws the same board in
// quieter or layered ways and passes.
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "tolvenar/tolvenar_game_variants_fixture.hpp"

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

// Every path colour a faint tint of the empty cell, and the borders close
// to the panel: the board changes only slightly, as a quiet theme draws it.
constexpr std::string_view kQuietColours =
    ".maze-cell { border-color: #262c34; }\n"
    ".maze-cell[data-path-color] { background: color-mix(in srgb, #ffffff 10%, #0f141b) "
    "!important; }\n";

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
        {"an opaque layer over the page", "", page_layer("var(--bg)"), "board_not_visible",
         "board_not_visible"},
        {"... a translucent one", "", page_layer("rgba(0, 0, 0, 0.2)")},
        {"a canvas painted over the board", canvas_over_board("#161b22"), "", "board_not_visible",
         "board_not_visible"},
        {"... painted with a faint veil", canvas_over_board("rgba(255, 255, 255, 0.05)")},
        {"a board scaled to 5 %", "", ".board { transform: scale(0.05); }\n", "board_not_visible",
         "board_not_visible"},
        {"... on a layer of its own", "", ".board { will-change: transform; }\n"},
        {"cells clipped to a 2 px dot", "", ".maze-cell { clip-path: circle(1px); }\n",
         "board_not_visible", "board_not_visible"},
        {"... with rounder corners", "", ".maze-cell { clip-path: inset(0 round 12px); }\n"},
        {"a drawing never redrawn", std::string(kNeverRedrawn), "", "drawing_does_not_follow",
         "drawing_does_not_follow"},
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
