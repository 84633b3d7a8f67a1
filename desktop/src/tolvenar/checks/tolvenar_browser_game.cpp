#include "tolvenar/checks/tolvenar_browser_game.hpp"

#include "tolvenar/driver/tolvenar_browser_scroll.hpp"

#include <algorithm>
#include <cstdlib>

namespace kelvanor {

namespace {

constexpr std::string_view kApi = "globalThis.__VODAVO_DIZU_VISIBLE_API__";
// Enough for two turns through a page with a few controls around its
// board; a page that keeps the focus away for longer is played as it is.
constexpr int kTabLimit = 48;

// The evaluator's helpers, defined in its own world of the page: the DOM is
// shared with the page, the built-ins are not, so nothing the page replaced
// takes part in what they read. Input is never made here: events a script
// makes are untrusted in any world.
constexpr std::string_view kKit = R"JS(var tolvenarKit = (function () {
  "use strict";
  return {
    cellCount: function () {
      var b = document.getElementById("vodavoDizuBoard");
      return b ? b.querySelectorAll("[data-cell]").length : -1;
    },
    focusAt: function () {
      var b = document.getElementById("vodavoDizuBoard");
      var f = document.activeElement;
      var cell = b && f && f !== b && b.contains(f) ? f.closest("[data-cell]") : null;
      var row = cell ? cell.getAttribute("data-row") : null;
      var column = cell ? cell.getAttribute("data-column") : null;
      var placed = /^[0-8]$/.test(row || "") && /^[0-8]$/.test(column || "");
      return {
        page: !f || f === document.body || f === document.documentElement,
        board: !!(b && f && b.contains(f)),
        row: placed ? Number(row) : -1,
        column: placed ? Number(column) : -1
      };
    },
    rootState: function () {
      var root = document.getElementById("gameRoot");
      return root ? root.getAttribute("data-state") : null;
    },
    wait: function (ms) { return new Promise(function (done) { setTimeout(done, ms); }); },
    frames: function () {
      return new Promise(function (done) {
        requestAnimationFrame(function () { requestAnimationFrame(function () { done(); }); });
      });
    }
  };
})(); "")JS";

// A value as a JavaScript literal in a call the driver writes (JSON is one).
std::string js_literal(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

Judged<std::vector<std::size_t>> path_cells(const PageLayout& layout, const GamePath& path) {
    const BoardParts parts = board_parts(layout);
    std::vector<std::size_t> cells;
    for (const BoardCell& cell : path.cells) {
        const auto found = board_cell(layout, parts, cell);
        if (!found) {
            return judge_failure(JudgeCode::cell_missing);
        }
        cells.push_back(*found);
    }
    if (cells.empty()) {
        return judge_failure(JudgeCode::cell_missing);
    }
    return cells;
}

} // namespace

Judged<BrowserGame> BrowserGame::attach(DevtoolsPage& page) {
    TRY(page.in_evaluator_world(kKit));
    return BrowserGame(page);
}

Judged<std::vector<std::string>> BrowserGame::api_members() {
    auto names = TRY(page_->own_member_names(kApi));
    std::sort(names.begin(), names.end());
    return names;
}

Judged<PageCall> BrowserGame::api_call(std::string_view method, std::string_view arguments) {
    return page_->call_main(std::string(kApi) + "." + std::string(method) + "(" +
                            std::string(arguments) + ")");
}

Judged<PageCall> BrowserGame::new_game(const ordered_json& seed) {
    return api_call("newGame", js_literal(seed));
}

Judged<PageCall> BrowserGame::snapshot() {
    return api_call("snapshot", "");
}

Judged<PageCall> BrowserGame::apply_path(const ordered_json& color, const ordered_json& cells) {
    return api_call("applyPath", js_literal(color) + ", " + js_literal(cells));
}

Judged<PageCall> BrowserGame::reset() {
    return api_call("reset", "");
}

Judged<PageValue> BrowserGame::answer(Judged<PageCall> call, JudgeCode code) {
    PageCall done = TRY(std::move(call));
    if (done.threw) {
        return judge_failure(code);
    }
    return std::move(done.returned);
}

Judged<bool> BrowserGame::tamper(const PageValue& value) {
    // The changes go through the driver's own reads and the copier's
    // built-ins: a page that answered its live state and replaced what a
    // script here would call (Array.isArray, a setter on a prototype) must
    // still see it changed.
    if (!TRY(page_->define_member(value, {"cells", "0"}, "kind", "tampered"))) {
        return false;
    }
    TRY(page_->define_member(value, {"paths", gameplay_colors()[0]}, "",
                             {{"row", 99}, {"column", 99}}));
    return true;
}

Judged<int> BrowserGame::board_cell_count() {
    const json count = TRY(page_->in_evaluator_world("tolvenarKit.cellCount()"));
    return count.is_number_integer() ? count.get<int>() : -1;
}

Judged<std::string> BrowserGame::root_state() {
    const json state = TRY(page_->in_evaluator_world("tolvenarKit.rootState()"));
    return state.is_string() ? state.get<std::string>() : std::string();
}

Judged<std::vector<PagePoint>> BrowserGame::reach(PageLayout layout,
                                                  std::vector<std::size_t> parts) {
    // What lies below the fold is scrolled to first, as a player scrolls.
    std::vector<long long> ids;
    for (const std::size_t part : parts) {
        ids.push_back(layout.nodes[part].backend_id);
    }
    layout = TRY(scroll_into_view(*page_, std::move(layout), ids));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto found = layout_node_of(layout, ids[i]);
        if (!found) {
            return judge_failure(JudgeCode::control_not_rendered);
        }
        parts[i] = *found;
    }
    // Each viewport's presses follow from its size alone: a run presses the
    // same points as the run before it, and the hit test below is at the
    // very point pressed.
    const std::uint64_t seed = viewport_press_seed(layout.visible_width, layout.visible_height);
    std::vector<PagePoint> points;
    for (const std::size_t part : parts) {
        points.push_back(TRY(press_point(layout, part, press_offset(seed, presses_++))));
    }
    const std::vector<long long> hits =
        TRY(page_->nodes_at(points, {layout.scroll_x, layout.scroll_y}));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        TRY(check_hit(layout, parts[i], hits[i]));
    }
    return points;
}

Judged<std::string> BrowserGame::click_new_game(std::string_view seed_text) {
    const PageLayout layout = TRY(page_->layout());
    const BoardParts parts = board_parts(layout);
    if (!parts.new_game) {
        return judge_failure(JudgeCode::new_game_button_missing);
    }
    // A seed field the page does not draw is no field a player types into.
    if (!parts.seed || !layout.nodes[*parts.seed].box) {
        TRY(page_->mouse_drag(TRY(reach(layout, {*parts.new_game}))));
        return std::string("none");
    }
    const std::vector<PagePoint> points = TRY(reach(layout, {*parts.seed, *parts.new_game}));
    TRY(page_->mouse_drag({points[0]}));
    TRY(page_->replace_text(seed_text));
    TRY(page_->mouse_drag({points[1]}));
    return std::string("seed_input");
}

Judged<void> BrowserGame::click_reset() {
    const PageLayout layout = TRY(page_->layout());
    const BoardParts parts = board_parts(layout);
    if (!parts.reset) {
        return judge_failure(JudgeCode::reset_button_missing);
    }
    return page_->mouse_drag(TRY(reach(layout, {*parts.reset})));
}

Judged<void> BrowserGame::draw_with_pointer(const GamePath& path, Pointer kind) {
    const PageLayout layout = TRY(page_->layout());
    const std::vector<PagePoint> points =
        pointer_path(TRY(reach(layout, TRY(path_cells(layout, path)))));
    return kind == Pointer::mouse ? page_->mouse_drag(points) : page_->touch_drag(points);
}

Judged<BrowserGame::FocusAt> BrowserGame::focus_at() {
    const json at = TRY(page_->in_evaluator_world("tolvenarKit.focusAt()"));
    const auto flag = [&](const char* name) {
        return at.is_object() && at.contains(name) && at[name] == true;
    };
    const auto place = [&](const char* name) {
        return at.is_object() && at.contains(name) && at[name].is_number_integer()
                   ? at[name].get<int>()
                   : -1;
    };
    FocusAt out{flag("page"), flag("board"), std::nullopt};
    if (place("row") >= 0 && place("column") >= 0) {
        out.cell = BoardCell{place("row"), place("column")};
    }
    return out;
}

Judged<void> BrowserGame::draw_with_keyboard(const GamePath& path) {
    // Tab, as a player does, until the focus is in the board; when a whole
    // turn through the page shows that nothing of the board takes it, the
    // keys go to the page itself (a board that listens on the window).
    FocusAt at = TRY(focus_at());
    int page_turns = 0;
    for (int tabs = 0; !at.board && tabs < kTabLimit; ++tabs) {
        const bool from_page = at.page;
        TRY(page_->press_keys({PlayerKey::tab}));
        at = TRY(focus_at());
        if (at.page && (from_page || ++page_turns == 2)) {
            break;
        }
    }
    // The cursor starts on the focused cell; where the focus names none,
    // the arrows first take it to the board's first cell, as a player who
    // does not know where it is goes to a corner.
    std::vector<PlayerKey> keys;
    BoardCell from{0, 0};
    if (at.cell) {
        from = *at.cell;
    } else {
        keys.insert(keys.end(), kBoardSide - 1, PlayerKey::arrow_up);
        keys.insert(keys.end(), kBoardSide - 1, PlayerKey::arrow_left);
    }
    const BoardCell source = path.cells.front();
    const int rows = source.row - from.row;
    const int columns = source.column - from.column;
    keys.insert(keys.end(), static_cast<std::size_t>(std::abs(rows)),
                rows < 0 ? PlayerKey::arrow_up : PlayerKey::arrow_down);
    keys.insert(keys.end(), static_cast<std::size_t>(std::abs(columns)),
                columns < 0 ? PlayerKey::arrow_left : PlayerKey::arrow_right);
    keys.push_back(PlayerKey::enter);
    for (std::size_t i = 1; i < path.cells.size(); ++i) {
        const int dr = path.cells[i].row - path.cells[i - 1].row;
        const int dc = path.cells[i].column - path.cells[i - 1].column;
        keys.push_back(dr == -1   ? PlayerKey::arrow_up
                       : dr == 1  ? PlayerKey::arrow_down
                       : dc == -1 ? PlayerKey::arrow_left
                                  : PlayerKey::arrow_right);
    }
    keys.push_back(PlayerKey::enter);
    return page_->press_keys(keys);
}

Judged<void> BrowserGame::wait(std::chrono::milliseconds time) {
    TRY(page_->in_evaluator_world("tolvenarKit.wait(" + std::to_string(time.count()) + ")"));
    return {};
}

Judged<void> BrowserGame::two_frames() {
    TRY(page_->in_evaluator_world("tolvenarKit.frames()"));
    return {};
}

Judged<void> BrowserGame::check_layout(const BrowserViewport& viewport, const LayoutCodes& codes) {
    return check_page_layout(TRY(page_->layout()), viewport, codes);
}

Judged<ordered_json> BrowserGame::read_again(const PageValue& value) {
    return page_->copy_again(value);
}

} // namespace kelvanor
