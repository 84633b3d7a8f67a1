#include "tolvenar/checks/tolvenar_browser_game.hpp"

#include "support/replaced_text.hpp"
#include "tolvenar/evaluators/tolvenar_sandbox_chromium_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor {
namespace {

// A 9 x 9 board whose keyboard play is one of the ways real grids take
// keys, with the seed field and the buttons in the tab order around it:
// each records the path its keys drew (Enter, arrows, Enter) in `drawn`.
constexpr std::string_view kKeyBoard = R"(<!doctype html><html><head>
<meta name="viewport" content="width=device-width, initial-scale=1"><style>
#vodavoDizuBoard { display: grid; grid-template-columns: repeat(9, 36px); gap: 2px; }
.c { width: 36px; height: 36px; background: #ddd; border: 0; padding: 0; }
</style></head><body>
<input id="seedInput"><button id="newGameBtn">Nouvelle partie</button>
<div id="vodavoDizuBoard" role="grid"></div>
<button id="resetBtn">Reinitialiser</button>
<script>
var mode = "MODE";
var board = document.getElementById("vodavoDizuBoard");
// Where each board's own cursor starts: nowhere near the first cell.
var cursor = mode === "roving" || mode === "mute" || mode === "trap" ? [2, 3] : [5, 5];
var drawing = null;
window.drawn = null;
function cellAt(r, c) { return board.children[r * 9 + c]; }
for (var r = 0; r < 9; r += 1) {
  for (var c = 0; c < 9; c += 1) {
    var cell = document.createElement(mode === "buttons" ? "button" : "div");
    cell.className = "c";
    cell.dataset.cell = String(r * 9 + c);
    cell.dataset.row = String(r);
    cell.dataset.column = String(c);
    if (mode === "roving" || mode === "mute" || mode === "trap") {
      cell.tabIndex = r === cursor[0] && c === cursor[1] ? 0 : -1;
    }
    board.appendChild(cell);
  }
}
var focusMoves = mode === "roving" || mode === "buttons" || mode === "trap";
function onKey(event) {
  var moves = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
  var move = moves[event.key];
  if (move) {
    event.preventDefault();
    cursor = [Math.min(8, Math.max(0, cursor[0] + move[0])),
              Math.min(8, Math.max(0, cursor[1] + move[1]))];
    if (drawing) drawing.push(cursor.slice());
    if (focusMoves) cellAt(cursor[0], cursor[1]).focus();
  } else if (event.key === "Enter") {
    event.preventDefault();
    if (!drawing) { drawing = [cursor.slice()]; } else { window.drawn = drawing; drawing = null; }
  }
}
if (mode === "buttons") {
  board.addEventListener("focusin", function (event) {
    cursor = [Number(event.target.dataset.row), Number(event.target.dataset.column)];
  });
}
if (mode === "activedescendant") board.tabIndex = 0;
if (mode === "window") window.addEventListener("keydown", onKey);
else if (mode !== "mute") board.addEventListener("keydown", onKey);
if (mode === "trap") {
  document.getElementById("seedInput").addEventListener("keydown", function (event) {
    if (event.key === "Tab") event.preventDefault();
  });
}
</script></body></html>)";

// Each way a keyboard player plays a grid, beside the grids no keyboard
// plays: the driver tabs in as a player does and the page's own record
// says whether the keys drew the path.
TEST_F(SandboxChromium, AKeyboardPlayerTabsInAndPlaysWhereverTheFocusLands) {
    struct Case {
        const char* mode;
        bool plays;
    };
    const Case cases[] = {
        // One cell in the tab order, the focus moved by the arrows.
        {"roving", true},
        // Every cell a button in the tab order.
        {"buttons", true},
        // The board focused, its cursor its own.
        {"activedescendant", true},
        // Nothing of the board focusable, the keys heard on the window.
        {"window", true},
        // Cells no keyboard reaches, keys heard on the board only.
        {"unreachable", false},
        // A grid in the tab order whose keys do nothing.
        {"mute", false},
        // A field that keeps the focus from going on to the board.
        {"trap", false},
    };
    const GamePath path{"cyan", {{4, 1}, {4, 2}, {4, 3}, {4, 4}}};
    auto browser = start();
    ASSERT_TRUE(browser.has_value()) << browser.error();
    for (const Case& c : cases) {
        const std::string url = page(std::string(c.mode) + ".html",
                                     test::replaced(std::string(kKeyBoard), "MODE", c.mode));
        auto opened = browser->open_page(open_of(url));
        ASSERT_TRUE(opened.has_value()) << c.mode << ": " << opened.error();
        auto game = BrowserGame::attach(*opened);
        ASSERT_TRUE(game.has_value()) << c.mode << ": " << game.error();
        const auto played = game->draw_with_keyboard(path);
        ASSERT_TRUE(played.has_value()) << c.mode << ": " << played.error();
        auto drawn = opened->call_main("window.drawn");
        ASSERT_TRUE(drawn.has_value()) << c.mode << ": " << drawn.error();
        const ordered_json expected = ordered_json::parse("[[4,1],[4,2],[4,3],[4,4]]");
        EXPECT_EQ(drawn->returned.value == expected, c.plays)
            << c.mode << " drew " << drawn->returned.value.dump();
        ASSERT_TRUE(opened->close().has_value());
    }
    ASSERT_TRUE(browser->finish().has_value());
}

// A control below the fold is pressed once the wheel brought it into
// view; where the page keeps the viewport from scrolling, no player
// reaches it.
TEST_F(SandboxChromium, APlayerScrollsToAControlBelowTheFold) {
    constexpr std::string_view kTall = R"(<!doctype html><html style="OVERFLOW"><head>
<meta name="viewport" content="width=device-width, initial-scale=1"></head>
<body style="margin: 0"><div id="vodavoDizuBoard" style="height: 300px"></div>
<div style="height: 1400px"></div><button id="resetBtn" style="height: 40px">R</button>
<div style="height: 400px"></div><script>
window.pressed = 0;
document.getElementById("resetBtn").addEventListener("click", function (e) {
  if (e.isTrusted) window.pressed += 1;
});
</script></body></html>)";
    auto browser = start();
    ASSERT_TRUE(browser.has_value()) << browser.error();
    {
        auto opened = browser->open_page(
            open_of(page("scrolls.html", test::replaced(std::string(kTall), "OVERFLOW", ""))));
        ASSERT_TRUE(opened.has_value()) << opened.error();
        auto game = BrowserGame::attach(*opened);
        ASSERT_TRUE(game.has_value()) << game.error();
        const auto clicked = game->click_reset();
        ASSERT_TRUE(clicked.has_value()) << clicked.error();
        auto pressed = opened->call_main("window.pressed");
        ASSERT_TRUE(pressed.has_value()) << pressed.error();
        EXPECT_EQ(pressed->returned.value, 1);
        auto scrolled = opened->scroll_offset();
        ASSERT_TRUE(scrolled.has_value()) << scrolled.error();
        EXPECT_GT(scrolled->y, 800);
        ASSERT_TRUE(opened->close().has_value());
    }
    {
        auto opened = browser->open_page(open_of(page(
            "fixed.html", test::replaced(std::string(kTall), "OVERFLOW", "overflow: hidden"))));
        ASSERT_TRUE(opened.has_value()) << opened.error();
        auto game = BrowserGame::attach(*opened);
        ASSERT_TRUE(game.has_value()) << game.error();
        const auto pressed = game->click_reset();
        ASSERT_FALSE(pressed.has_value());
        EXPECT_EQ(pressed.error().code, JudgeCode::control_outside_viewport);
        ASSERT_TRUE(opened->close().has_value());
    }
    ASSERT_TRUE(browser->finish().has_value());
}

} // namespace
} // namespace kelvanor
