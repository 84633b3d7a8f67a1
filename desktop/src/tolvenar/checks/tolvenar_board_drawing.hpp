#pragma once
// The board as it is drawn, looked at by both browser evaluators: the
// driver captures the board's part of the screen (after the page's own
// paint) and judges the pixels in the program (tolvenar_board_pixels).
// A game whose API answers while a player sees nothing, or sees a drawing
// that does not follow the game, fails here.
#include "tolvenar/checks/tolvenar_browser_checks.hpp"
#include "tolvenar/checks/tolvenar_browser_game.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <cstdint>
#include <functional>

namespace kelvanor {

// Fails with `code` unless the board, as drawn now, shows its cells told
// apart from its background and from each other where the states the game
// answered in `snapshot` differ.
Judged<void> check_board_shown(DevtoolsPage& page, const ordered_json& snapshot, JudgeCode code);

// A move the evaluator makes: a player's input in the visible gate, the
// API in the holdout.
using BoardMove = std::function<Judged<void>(const GamePath&)>;

// On a new game of `seed`: the board shows ("board_not_visible"), the
// cells its first visible path crosses change once `move` drew it and
// look as before once the API reset the game ("drawing_does_not_follow").
// Each look waits for the drawing to rest (the page's finite animations
// ended and two captures alike), so cells that fade over a transition's
// time are judged once they have changed.
Judged<void> run_drawing_check(DevtoolsPage& page, BrowserGame& game, std::uint64_t seed,
                               const BoardMove& move);

} // namespace kelvanor
