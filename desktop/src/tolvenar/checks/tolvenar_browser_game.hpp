#pragma once
// The game under test as both browser evaluators reach it: its public API
// called in the page's main world with every answer copied by value, a
// player's input made by the browser at the points the driver measured
// (trusted events, on controls a player can reach), and layout measured by
// the driver. Failures are codes with who failed: the checks' own and the
// value codes of tolvenar_devtools_value are the game's, the driver's say
// so themselves.
#include "tolvenar/checks/tolvenar_browser_checks.hpp"
#include "tolvenar/checks/tolvenar_browser_game_layout.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

class BrowserGame {
  public:
    // Installs the evaluator's helpers in its world of `page`.
    static Judged<BrowserGame> attach(DevtoolsPage& page);

    // The API object's own enumerable member names, sorted; none when the
    // global is not an object.
    Judged<std::vector<std::string>> api_members();
    // The API's answers. `seed` is any JSON value (the invalid ones too).
    Judged<PageCall> new_game(const ordered_json& seed);
    Judged<PageCall> snapshot();
    Judged<PageCall> apply_path(const ordered_json& color, const ordered_json& cells);
    Judged<PageCall> reset();
    // A snapshot that must be an answer: a throw fails with `code`.
    Judged<PageValue> answer(Judged<PageCall> call, JudgeCode code);

    // Sets, on a value the page handed out, the first cell's kind to
    // "tampered" and appends {row 99, column 99} to the first colour's path
    // when it is an array; false when the value has no first cell to change.
    // A frozen value keeps what it holds.
    Judged<bool> tamper(const PageValue& value);
    // The same remote object read by value once more.
    Judged<ordered_json> read_again(const PageValue& value);

    // DOM facts read from the evaluator's world.
    Judged<int> board_cell_count();
    Judged<std::string> root_state();
    // A player's presses, each off the centre the driver measured for its
    // control (spread as tolvenar_person_input spreads them) after the browser's hit test found the
    // control there
    // ("control_covered", "control_outside_viewport",
    // "control_not_rendered" otherwise). The new game button: "seed_input"
    // when the page shows the seed field (clicked and typed into as
    // `seed_text` first), else "none"; "new_game_button_missing" and
    // "reset_button_missing" fail.
    Judged<std::string> click_new_game(std::string_view seed_text);
    Judged<void> click_reset();
    // A path drawn as a player would: a mouse drag or one finger's touch
    // through a point of each cell (each reachable, the board scrolled into
    // view first), moving between them on the way; or the keyboard: Tab
    // until the focus is in the board (or, when nothing of it takes the
    // focus, on the page), the arrows to the first cell, Enter, the path,
    // Enter. "cell_missing" for a cell the board lacks.
    enum class Pointer { mouse, touch };
    Judged<void> draw_with_pointer(const GamePath& path, Pointer kind);
    Judged<void> draw_with_keyboard(const GamePath& path);
    // Waits in the evaluator's world: timers and animation frames of the
    // page run meanwhile.
    Judged<void> wait(std::chrono::milliseconds time);
    Judged<void> two_frames();

    // The layout check of both evaluators (see check_page_layout), on one
    // layout the driver read at the viewport it set.
    Judged<void> check_layout(const BrowserViewport& viewport, const LayoutCodes& codes);

    Judged<std::vector<std::string>> page_errors() { return page_->page_errors(); }

  private:
    explicit BrowserGame(DevtoolsPage& page) : page_(&page) {}
    Judged<PageCall> api_call(std::string_view method, std::string_view arguments);
    // The points of `parts` where a player presses them, scrolled into
    // view together, each hit-tested by the browser, all in one call.
    Judged<std::vector<PagePoint>> reach(PageLayout layout, std::vector<std::size_t> parts);
    // Where the keyboard's focus is: on the page itself, in the board, and
    // on which cell when the focused element is one (or inside one).
    struct FocusAt {
        bool page = false;
        bool board = false;
        std::optional<BoardCell> cell;
    };
    Judged<FocusAt> focus_at();
    DevtoolsPage* page_;
    // The presses made so far, which pick each next press's point.
    std::uint64_t presses_ = 0;
};

} // namespace kelvanor
