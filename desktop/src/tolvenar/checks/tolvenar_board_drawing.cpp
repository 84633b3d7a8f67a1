#include "tolvenar/checks/tolvenar_board_drawing.hpp"

#include "tolvenar/checks/tolvenar_board_pixels.hpp"
#include "tolvenar/checks/tolvenar_browser_game_layout.hpp"
#include "tolvenar/driver/tolvenar_browser_scroll.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <thread>
#include <utility>

namespace kelvanor {

namespace {

using namespace std::chrono_literals;

constexpr JudgeCode kNotVisible = JudgeCode::board_not_visible;
constexpr JudgeCode kDoesNotFollow = JudgeCode::drawing_does_not_follow;
constexpr JudgeCode kThrew = JudgeCode::api_threw;
constexpr JudgeCode kTooSmall = JudgeCode::cells_too_small;
// Around the board, so that its background shows even where its cells
// cover it to the edge.
constexpr double kMargin = 4;
// Looks after a move or a reset before the drawing is found not to follow,
// a moment apart.
constexpr int kFollowTries = 3;
constexpr auto kFollowPause = 80ms;
// A look waits for the drawing to rest: the page's finite animations and
// transitions (a delayed one included) ended, as the browser reports them,
// and two captures a moment apart alike. A page that never rests (an
// endless animation) is judged on its last capture.
constexpr int kSettleCaptures = 12;
constexpr auto kSettlePause = 40ms;
constexpr std::string_view kAnimating = R"JS((function () {
  if (typeof document.getAnimations !== "function") return false;
  return document.getAnimations().some(function (a) {
    var timing = a.effect && a.effect.getComputedTiming ? a.effect.getComputedTiming() : null;
    return (a.pending || a.playState === "running") && !(timing && timing.endTime === Infinity);
  });
})())JS";

using CellKey = std::pair<int, int>;

// One capture: its image, the screen part it shows, and each cell's
// place in it by row and column.
struct BoardCapture {
    RgbImage image;
    PageBox clip;
    std::map<CellKey, PixelRect> cells;
    // Image pixels to a CSS pixel (the device pixel ratio).
    double scale = 1;
};

std::optional<int> number_attribute(const LayoutNode& node, std::string_view name) {
    const auto text = node.attribute(name);
    if (!text || text->empty() || text->size() > 2 ||
        !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoi(std::string(*text));
}

// The board's box grown by the margin and cut to what the player sees, in
// whole pixels; none when nothing of it is in view.
std::optional<PageBox> board_clip(const PageLayout& layout) {
    const BoardParts parts = board_parts(layout);
    if (!parts.board || !layout.nodes[*parts.board].box) {
        return std::nullopt;
    }
    const PageBox& box = *layout.nodes[*parts.board].box;
    const PageBox clip{
        std::floor(std::max(box.left - kMargin, layout.scroll_x)),
        std::floor(std::max(box.top - kMargin, layout.scroll_y)),
        std::ceil(std::min(box.right + kMargin, layout.scroll_x + layout.visible_width)),
        std::ceil(std::min(box.bottom + kMargin, layout.scroll_y + layout.visible_height))};
    if (clip.right - clip.left < 1 || clip.bottom - clip.top < 1) {
        return std::nullopt;
    }
    return clip;
}

Judged<RgbImage> capture_image(DevtoolsPage& page, const PageBox& clip) {
    const std::string png = TRY(page.screenshot(clip));
    auto image = decode_png_pixels(png);
    if (!image) {
        return judge_failure(JudgeCode::screenshot_unreadable);
    }
    return std::move(*image);
}

bool same_image(const RgbImage& a, const RgbImage& b) {
    return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

// The part of the screen within `clip` once the drawing rests there.
Judged<RgbImage> settled_image(DevtoolsPage& page, const PageBox& clip) {
    std::optional<RgbImage> last;
    for (int capture = 0; capture < kSettleCaptures; ++capture) {
        if (capture > 0) {
            std::this_thread::sleep_for(kSettlePause);
        }
        const bool animating = TRY(page.in_evaluator_world(kAnimating)) == true;
        RgbImage now = TRY(capture_image(page, clip));
        if (!animating && last && same_image(*last, now)) {
            return now;
        }
        last = std::move(now);
    }
    return std::move(*last);
}

// Captures the board, scrolled into view as a player scrolls to it, and
// places the cells the layout has now in it.
Judged<BoardCapture> capture_board(DevtoolsPage& page) {
    PageLayout layout = TRY(page.layout());
    if (const auto board = board_parts(layout).board) {
        const long long id = layout.nodes[*board].backend_id;
        layout = TRY(scroll_into_view(page, std::move(layout), {id}));
    }
    const auto clip = board_clip(layout);
    if (!clip) {
        return judge_failure(kNotVisible);
    }
    BoardCapture capture{TRY(settled_image(page, *clip)), *clip, {}};
    const double scale = capture.image.width / (clip->right - clip->left);
    capture.scale = scale;
    const auto at = [&](double v, double origin) {
        return static_cast<int>(std::lround((v - origin) * scale));
    };
    for (const std::size_t cell : board_parts(layout).cells) {
        const LayoutNode& node = layout.nodes[cell];
        const auto row = number_attribute(node, "data-row");
        const auto column = number_attribute(node, "data-column");
        if (!row || !column) {
            continue;
        }
        // A cell without a box is drawn nowhere.
        PixelRect rect;
        if (node.box) {
            rect = {at(node.box->left, clip->left), at(node.box->top, clip->top),
                    at(node.box->right, clip->left), at(node.box->bottom, clip->top)};
        }
        capture.cells.emplace(CellKey{*row, *column}, rect);
    }
    return capture;
}

// What a player must tell apart: the two ends of a pair count as one.
std::string cell_state(const ordered_json& cell) {
    std::string kind = value_member(cell, "kind").is_string()
                           ? value_member(cell, "kind").get<std::string>()
                           : std::string();
    if (kind == "source" || kind == "receiver") {
        kind = "end";
    }
    return kind + "|" + value_member(cell, "color").dump() + "|" +
           value_member(cell, "path_color").dump();
}

std::string text_member(const ordered_json& cell, const char* name) {
    const ordered_json& value = value_member(cell, name);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Every cell of the board as drawn where the layout put it, with the state
// and the colours `snapshot` gives it; none unless the layout has every cell.
std::optional<std::vector<DrawnCell>> drawn_cells(const BoardCapture& capture,
                                                  const ordered_json& snapshot) {
    std::map<CellKey, DrawnCell> states;
    const ordered_json& cells = value_member(snapshot, "cells");
    if (cells.is_array()) {
        for (const ordered_json& cell : cells) {
            const ordered_json& row = value_member(cell, "row");
            const ordered_json& column = value_member(cell, "column");
            if (!row.is_number_integer() || !column.is_number_integer()) {
                continue;
            }
            const std::string kind = text_member(cell, "kind");
            DrawnCell drawn{{}, cell_state(cell)};
            if (kind == "empty") {
                drawn.role = CellRole::free;
            } else if (kind == "source" || kind == "receiver") {
                drawn.role = CellRole::end;
                drawn.signal = text_member(cell, "color");
            } else if (kind == "path") {
                drawn.role = CellRole::path;
                drawn.signal = text_member(cell, "path_color");
            }
            states[{row.get<int>(), column.get<int>()}] = std::move(drawn);
        }
    }
    if (capture.cells.size() != kBoardCells) {
        return std::nullopt;
    }
    std::vector<DrawnCell> drawn;
    for (const auto& [key, rect] : capture.cells) {
        const auto state = states.find(key);
        drawn.push_back(state == states.end() ? DrawnCell{} : state->second);
        drawn.back().rect = rect;
    }
    return drawn;
}

bool shows(const BoardCapture& capture, const ordered_json& snapshot) {
    const auto drawn = drawn_cells(capture, snapshot);
    return drawn && board_shows(capture.image, *drawn);
}

// Fails when a player cannot tell apart what the board shows.
Judged<void> require_readable(const RgbImage& image, const std::vector<DrawnCell>& cells) {
    switch (board_look(image, cells)) {
    case LookFault::low_contrast:
        return judge_failure(JudgeCode::board_low_contrast);
    case LookFault::signals_alike:
        return judge_failure(JudgeCode::signal_colours_alike);
    case LookFault::none:
        break;
    }
    return {};
}

} // namespace

Judged<void> check_board_shown(DevtoolsPage& page, const ordered_json& snapshot, JudgeCode code) {
    auto capture = capture_board(page);
    if (!capture && capture.error().culprit == Culprit::game) {
        return judge_failure(code);
    }
    return require(shows(TRY(std::move(capture)), snapshot), code);
}

Judged<void> run_drawing_check(DevtoolsPage& page, BrowserGame& game, std::uint64_t seed,
                               const BoardMove& move) {
    const ordered_json fresh = TRY(game.answer(game.new_game(seed), kThrew)).value;
    const BoardCapture before = TRY(capture_board(page));
    const auto fresh_cells = drawn_cells(before, fresh);
    TRY(require(fresh_cells.has_value(), kNotVisible));
    TRY(require(cells_large_enough(*fresh_cells, before.scale), kTooSmall));
    TRY(require(board_shows(before.image, *fresh_cells), kNotVisible));
    TRY(require_readable(before.image, *fresh_cells));

    const GamePath path = visible_paths(seed)[0];
    std::vector<PixelRect> moved;
    // Once drawn, its cells are a path of its colour to be told from the
    // cells still free; the ends were judged on the fresh board.
    std::vector<DrawnCell> drawn_path = *fresh_cells;
    for (DrawnCell& cell : drawn_path) {
        if (cell.role == CellRole::end) {
            cell.role = CellRole::other;
        }
    }
    for (std::size_t i = 1; i + 1 < path.cells.size(); ++i) {
        const auto found = before.cells.find({path.cells[i].row, path.cells[i].column});
        TRY(require(found != before.cells.end(), kDoesNotFollow));
        moved.push_back(found->second);
        for (DrawnCell& cell : drawn_path) {
            if (cell.rect.left == found->second.left && cell.rect.top == found->second.top) {
                cell.role = CellRole::path;
                cell.signal = path.color;
            }
        }
    }
    // Each look finds the board where the layout has it now, as a player's
    // eye follows it: a status line that wraps after a move may push it down.
    // While it keeps its size its cells keep their places in the capture;
    // otherwise the look compares the part of the screen where they were.
    const auto look = [&]() -> Judged<RgbImage> {
        BoardCapture now = TRY(capture_board(page));
        if (now.image.width == before.image.width && now.image.height == before.image.height) {
            return std::move(now.image);
        }
        return settled_image(page, before.clip);
    };
    const auto look_until = [&](const auto& holds) -> Judged<RgbImage> {
        for (int attempt = 1;; ++attempt) {
            RgbImage now = TRY(look());
            if (holds(now)) {
                return now;
            }
            if (attempt == kFollowTries) {
                return judge_failure(kDoesNotFollow);
            }
            TRY(game.wait(kFollowPause));
        }
    };
    TRY(move(path));
    const RgbImage after = TRY(look_until(
        [&](const RgbImage& image) { return cells_changed(before.image, image, moved); }));
    TRY(require_readable(after, drawn_path));
    TRY(game.answer(game.reset(), kThrew));
    TRY(look_until(
        [&](const RgbImage& image) { return cells_came_back(before.image, after, image, moved); }));
    return {};
}

} // namespace kelvanor
