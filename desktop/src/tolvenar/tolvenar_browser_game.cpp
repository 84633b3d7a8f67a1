/*
 * Plays the game in an open page by two routes and turns what comes back into values or failure
 * codes. One route calls the game's own API in the page's main world; the other clicks, draws and
 * types through a kit of helpers in the evaluator's world, which shares only the DOM with the
 * page. attach() installs that kit and must come first, since the DOM steps name it in the
 * expressions they send. Arguments travel as JSON text spliced into those expressions. Layout is
 * judged apart, from the board's measured box.
 */
#include "tolvenar/tolvenar_browser_game.hpp"

#include <algorithm>

namespace kelvanor {

namespace {

// Spliced as source text before each method name, and also evaluated alone to list the API's
// members.
constexpr std::string_view kApi = "globalThis.__VODAVO_DIZU_VISIBLE_API__";

// The evaluator's helpers, defined in its own world of the page. The DOM is
// shared with the page, the built-ins are not: events are made with this
// world's constructors and sent with its dispatchEvent, so the page's
// listeners see a player's events and nothing it replaced takes part. Each
// step answers "" or its failure code.
constexpr std::string_view kKit = R"JS(var tolvenarKit = (function () {
  "use strict";
  function board() { return document.getElementById("vodavoDizuBoard"); }
  function cellAt(cell) {
    var b = board();
    return b ? b.querySelector("[data-row=\"" + cell.row + "\"][data-column=\"" + cell.column + "\"]") : null;
  }
  function centre(element) {
    var r = element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }
  function pointer(type, target, point, kind, id) {
    target.dispatchEvent(new PointerEvent(type, {
      bubbles: true, cancelable: true, pointerId: id, pointerType: kind, isPrimary: true,
      buttons: type === "pointerup" ? 0 : 1, clientX: point.x, clientY: point.y
    }));
  }
  function key(target, name) {
    if (target) target.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true }));
  }
  function guarded(step) {
    return function () {
      try { return step.apply(null, arguments); } catch (_) { return "page_action_failed"; }
    };
  }
  return {
    cellCount: function () {
      var b = board();
      return b ? b.querySelectorAll("[data-cell]").length : -1;
    },
    rootState: function () {
      var root = document.getElementById("gameRoot");
      return root ? root.getAttribute("data-state") : null;
    },
    newGame: guarded(function (seedText) {
      var button = document.getElementById("newGameBtn");
      if (!button) return "new_game_button_missing";
      var input = document.getElementById("seedInput");
      if (input) input.value = seedText;
      button.click();
      return input ? "seed_input" : "none";
    }),
    reset: guarded(function () {
      var button = document.getElementById("resetBtn");
      if (!button) return "reset_button_missing";
      button.click();
      return "";
    }),
    pointer: guarded(function (cells, kind, id) {
      var b = board();
      var first = cellAt(cells[0]);
      if (!b || !first) return "cell_missing";
      pointer("pointerdown", first, centre(first), kind, id);
      for (var i = 1; i < cells.length; i += 1) {
        var next = cellAt(cells[i]);
        if (!next) return "cell_missing";
        pointer("pointermove", b, centre(next), kind, id);
      }
      var last = cellAt(cells[cells.length - 1]);
      if (!last) return "cell_missing";
      pointer("pointerup", b, centre(last), kind, id);
      return "";
    }),
    keyboard: guarded(function (cells) {
      var first = cellAt(cells[0]);
      if (!first) return "cell_missing";
      // Focus without scrolling: layout is measured as the page lays itself
      // out, not at a scroll position the checks made.
      first.focus({ preventScroll: true });
      key(first, "Enter");
      for (var i = 1; i < cells.length; i += 1) {
        var dr = cells[i].row - cells[i - 1].row;
        var dc = cells[i].column - cells[i - 1].column;
        key(document.activeElement,
          dr === -1 ? "ArrowUp" : dr === 1 ? "ArrowDown" : dc === -1 ? "ArrowLeft" : "ArrowRight");
      }
      key(document.activeElement, "Enter");
      return "";
    }),
    wait: function (ms) { return new Promise(function (done) { setTimeout(done, ms); }); },
    frames: function () {
      return new Promise(function (done) {
        requestAnimationFrame(function () { requestAnimationFrame(function () { done(); }); });
      });
    }
  };
})(); "")JS";

// JSON text doubles as a JavaScript literal, so quotes and backslashes in a value cannot end the
// expression it is spliced into. Bytes that are not valid UTF-8 become the replacement character;
// the default handler would throw instead.
std::string text_of(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

} // namespace

// Separates failures of the browser or the driver from those of a game step. The prefixes are
// deliberately open, so "page_navigated" matches, while the kit's own "page_action_failed" and
// "cell_missing" do not. A new code that starts with one of these prefixes is classed with the
// driver's.
bool is_driver_code(std::string_view code) {
    return code.starts_with("browser_") || code.starts_with("devtools_") ||
           code.starts_with("page_load") || code.starts_with("page_navigat") ||
           code == "screenshot_unreadable" || code == "evaluator_script_failed";
}

// The kit is a global of the document that is open now. A document loaded later does not have it,
// so a page that was reloaded needs a new attach before any DOM step.
Result<BrowserGame> BrowserGame::attach(DevtoolsPage& page) {
    TRY(page.in_evaluator_world(kKit));
    return BrowserGame(page);
}

// Sorted so that a comparison does not depend on the order in which the page defined its members.
Result<std::vector<std::string>> BrowserGame::api_members() {
    auto names = TRY(page_->own_member_names(kApi));
    std::sort(names.begin(), names.end());
    return names;
}

// `arguments` is pasted as it is, so callers pass it through text_of first. A seed of 7 ends the
// expression with .newGame(7), the string "7" with .newGame("7"): the JSON type reaches the game
// unchanged.
Result<PageCall> BrowserGame::api_call(std::string_view method, std::string_view arguments) {
    return page_->call_main(std::string(kApi) + "." + std::string(method) + "(" +
                            std::string(arguments) + ")");
}

Result<PageCall> BrowserGame::new_game(const ordered_json& seed) {
    return api_call("newGame", text_of(seed));
}

Result<PageCall> BrowserGame::snapshot() {
    return api_call("snapshot", "");
}

Result<PageCall> BrowserGame::apply_path(const ordered_json& color, const ordered_json& cells) {
    return api_call("applyPath", text_of(color) + ", " + text_of(cells));
}

Result<PageCall> BrowserGame::reset() {
    return api_call("reset", "");
}

// Keeps two failures apart: a call that could not be made keeps its own error, while a call in
// which the game threw gets the caller's `code`.
Result<PageValue> BrowserGame::answer(Result<PageCall> call, std::string_view code) {
    PageCall done = TRY(std::move(call));
    if (done.threw) {
        return fail(std::string(code));
    }
    return std::move(done.returned);
}

Result<bool> BrowserGame::tamper(const PageValue& value) {
    // The changes go through the driver's own reads and the copier's
    // built-ins: a page that answered its live state and replaced what a
    // script here would call (Array.isArray, a setter on a prototype) must
    // still see it changed.
    if (!TRY(page_->define_member(value, {"cells", "0"}, "kind", "tampered"))) {
        // Stops before the second change, so the paths are left alone when the cell could not be
        // altered.
        return false;
    }
    TRY(page_->define_member(value, {"paths", gameplay_colors()[0]}, "",
                             {{"row", 99}, {"column", 99}}));
    return true;
}

// -1 stands for a missing board as well as for an answer that is not an integer; 0 means a board
// without cells.
Result<int> BrowserGame::board_cell_count() {
    const json count = TRY(page_->in_evaluator_world("tolvenarKit.cellCount()"));
    return count.is_number_integer() ? count.get<int>() : -1;
}

// A missing root element, a missing attribute and an empty attribute all read as the empty string.
Result<std::string> BrowserGame::root_state() {
    const json state = TRY(page_->in_evaluator_world("tolvenarKit.rootState()"));
    return state.is_string() ? state.get<std::string>() : std::string();
}

// Does not go through kit_step because success here is a word, not "": "seed_input" when the page
// has a seed field, "none" when it has not and the seed was therefore not passed on. The kit fills
// the field before it clicks, so the page's click handler already finds the seed there.
Result<std::string> BrowserGame::click_new_game(std::string_view seed_text) {
    const json answer = TRY(
        page_->in_evaluator_world("tolvenarKit.newGame(" + text_of(ordered_json(seed_text)) + ")"));
    const std::string mode = answer.is_string() ? answer.get<std::string>() : "page_action_failed";
    if (mode != "seed_input" && mode != "none") {
        return fail(mode);
    }
    return mode;
}

// Reads the kit's convention: "" is success and any other string is the failure code, passed on
// unchanged, such as "cell_missing". An answer that is no string counts as a failed action.
Result<void> BrowserGame::kit_step(std::string_view expression) {
    const json answer = TRY(page_->in_evaluator_world(expression));
    if (!answer.is_string()) {
        return fail("page_action_failed");
    }
    if (!answer.get<std::string>().empty()) {
        return fail(answer.get<std::string>());
    }
    return {};
}

Result<void> BrowserGame::click_reset() {
    return kit_step("tolvenarKit.reset()");
}

// Only pointerdown goes to a cell; the moves and the pointerup are sent to the board, so the game
// must find the cell from the coordinates. Each centre is measured just before its event, which
// follows a layout that shifts during the stroke. A one-cell path sends no move, and an empty one
// fails as "page_action_failed" when the board exists.
Result<void> BrowserGame::draw_with_pointer(const GamePath& path, std::string_view kind,
                                            int pointer_id) {
    return kit_step("tolvenarKit.pointer(" + text_of(cells_value(path.cells)) + ", " +
                    text_of(ordered_json(kind)) + ", " + std::to_string(pointer_id) + ")");
}

// Enter on the first cell, one arrow per step, Enter again. Consecutive cells must be neighbours:
// (2,3) to (2,4) gives ArrowRight, but that is also the fallback for any step not recognised as
// up, down or left. After the first Enter, keys go to whichever element has the focus at that
// moment, so the game may move it along.
Result<void> BrowserGame::draw_with_keyboard(const GamePath& path) {
    return kit_step("tolvenarKit.keyboard(" + text_of(cells_value(path.cells)) + ")");
}

Result<void> BrowserGame::wait(std::chrono::milliseconds time) {
    TRY(page_->in_evaluator_world("tolvenarKit.wait(" + std::to_string(time.count()) + ")"));
    return {};
}

// A frame callback runs before its frame is painted. The second callback comes a frame later, when
// changes made before this call have had a frame to be drawn in.
Result<void> BrowserGame::two_frames() {
    TRY(page_->in_evaluator_world("tolvenarKit.frames()"));
    return {};
}

// Answers the first rule broken, in the order missing, overflow, clipped, landscape, so a board
// that breaks several is reported under one code.
Result<void> BrowserGame::check_layout(const BrowserViewport& viewport, const LayoutCodes& codes) {
    auto board = page_->measure("#vodavoDizuBoard");
    if (!board) {
        // Only a missing element becomes the caller's code; other errors of the measurement keep
        // their own name and are not taken for a layout failure.
        return fail(board.error() == "element_missing" ? codes.missing : board.error());
    }
    const double width = viewport.width;
    // The margins absorb fractional layout sizes: at a width of 390, content of 392 passes and 393
    // does not.
    if (board->content_width > width + 2) {
        return fail(codes.overflow);
    }
    if (board->left < -1 || board->right > width + 1 || board->top < -1) {
        return fail(codes.clipped);
    }
    // Other viewports may let the board run past the bottom, where the player can scroll; here its
    // whole height must fit, give or take a pixel.
    if (viewport.label == "android-landscape" && board->bottom > viewport.height + 1) {
        return fail(codes.landscape);
    }
    return {};
}

// Copies a value the page returned earlier without calling the API again, so changes made to that
// same object since then can show.
Result<ordered_json> BrowserGame::read_again(const PageValue& value) {
    return page_->copy_again(value);
}

} // namespace kelvanor
