#pragma once
// The thirteen checks of the visible gameplay gate at one viewport, run by
// the program on what the driver read from the game and, for the mouse's
// stroke, on the board as `page` drew it.
#include "tolvenar/checks/tolvenar_browser_game.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

namespace kelvanor {

// Nothing when all thirteen pass, else the first failing code.
Judged<void> run_visible_gameplay_checks(DevtoolsPage& page, BrowserGame& game,
                                         const BrowserViewport& viewport);

} // namespace kelvanor
