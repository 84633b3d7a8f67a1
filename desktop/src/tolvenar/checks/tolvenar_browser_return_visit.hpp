#pragma once
// The visible gate's return visit: after its checks at the desktop viewport
// the page is loaded again in the same browser context, what it stored kept,
// as a player who comes back finds it; a game that breaks on what its own
// earlier visit left is refused with "return_visit_broken".
#include "tolvenar/checks/tolvenar_browser_game.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

namespace kelvanor {

// Reloads `page` and checks that the API answers (its members, a new game
// of `seed` answered as one) and that the board is laid out and drawn.
// Answers the game attached to the new document.
Judged<BrowserGame> run_return_visit(DevtoolsPage& page, const BrowserViewport& viewport,
                                     std::uint64_t seed);

} // namespace kelvanor
