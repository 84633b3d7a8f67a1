#pragma once
// The board as a player meets it, read from the driver's layout of the page:
// which nodes are the board, its cells and its controls, whether a player
// sees each of them whole at the viewport the driver set, and where a
// player presses one. Pure functions: both evaluators apply the same rule.
#include "tolvenar/checks/tolvenar_browser_checks.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/driver/tolvenar_person_input.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

// Indexes in PageLayout::nodes: the element that getElementById would
// answer for each id, and the board's [data-cell] elements.
struct BoardParts {
    std::optional<std::size_t> board;
    std::vector<std::size_t> cells;
    std::optional<std::size_t> new_game;
    std::optional<std::size_t> reset;
    std::optional<std::size_t> seed;
};
BoardParts board_parts(const PageLayout& layout);

// The board's first descendant with that data-row and data-column.
std::optional<std::size_t> board_cell(const PageLayout& layout, const BoardParts& parts,
                                      BoardCell cell);

struct LayoutCodes {
    JudgeCode overflow;
    JudgeCode clipped;
    JudgeCode landscape;
    JudgeCode missing;
};

// Passes when a player sees the whole board at the viewport, else fails with:
// `overflow` for a document wider than the viewport (2 pixels of slack),
// `missing` for a board that is absent or not rendered, `clipped` for a
// part (the board, a cell, a rendered control) outside the viewport's width
// or above the document's top, cut by an ancestor whose overflow is not
// visible (an SVG stroke's outer half at its own canvas's edge aside), or
// not rendered (a cell), and for a board taller than the viewport:
// `landscape` in "android-landscape", `clipped` elsewhere. A part below
// the fold is where a player scrolls, unless the viewport itself cannot
// scroll vertically (the root's overflow-y hidden or clip): then it is
// `clipped`. One pixel of slack for each edge.
Judged<void> check_page_layout(const PageLayout& layout, const BrowserViewport& viewport,
                               const LayoutCodes& codes);

// How far a player scrolls down (up when negative) to see `box`
// (document coordinates): 0 when it is in view, else so far that it is
// centred, or its top at the top when it is taller than the viewport.
double scroll_to_show(const PageLayout& layout, const PageBox& box);

// Where a player presses a part: its box's centre moved by `offset`, in
// viewport coordinates. "control_not_rendered" for a part without a box,
// "control_outside_viewport" for a point outside what the player sees.
Judged<PagePoint> press_point(const PageLayout& layout, std::size_t part, PressOffset offset);

// Passes when the browser's hit test at a part's point reached the part or
// one of its descendants, or, for a part of the board, anything of the
// board that holds it (the board itself, a decoration); else fails with
// control_covered: a layer outside the board over it.
Judged<void> check_hit(const PageLayout& layout, std::size_t part, long long hit);

} // namespace kelvanor
