#pragma once
// The second look of both browser evaluators: after their checks the page's
// clock runs half an hour ahead (its timers with it), and a game that went
// blank or dropped its API meanwhile is refused, so a verdict does not end
// with the first minute.
#include "tolvenar/checks/tolvenar_browser_game.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <chrono>

namespace kelvanor {

inline constexpr std::chrono::minutes kLateCheckClock{30};
// The half hour passes three minutes at a time with a frame after each,
// as it passes for a player: a page cannot tell it from time passing by
// seeing its timers run for half an hour with no frame between them.
// Minutes of timers without a frame are what a player's tab shows in the
// background; each step costs a frame's wait (about 20 ms).
inline constexpr int kLateCheckSteps = 10;
// Real time the half hour may take, all its steps together: a sound game's
// timers pass it in well under a second.
inline constexpr std::chrono::seconds kLateCheckRealLimit{20};

// Each evaluator's own codes: the board gone (cells missing or no longer
// laid out in the viewport) and the API gone (a throw, or a snapshot that is
// no longer one of the game it was).
struct LateCheckCodes {
    JudgeCode board;
    JudgeCode api;
};

// Runs on `page` after the evaluator's checks, with `game` attached to it.
// page_clock_stalled when the half hour does not pass in real time.
Judged<void> run_late_check(DevtoolsPage& page, BrowserGame& game, const BrowserViewport& viewport,
                            const LateCheckCodes& codes);

} // namespace kelvanor
