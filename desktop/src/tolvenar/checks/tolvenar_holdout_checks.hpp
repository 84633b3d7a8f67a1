#pragma once
// The five private check families of the hidden holdout, run by the program
// on what the driver read from the game: boundary, collision, reset and
// invalid input at the desktop viewport, the mobile check at each phone.
#include "tolvenar/checks/tolvenar_browser_game.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <cstdint>
#include <vector>

namespace kelvanor {

// The number of checks passed at that viewport (4 at "desktop", 1 at each
// phone), or the first failing code. `seeds` holds at least one seed.
Judged<int> run_holdout_checks(BrowserGame& game, const BrowserViewport& viewport,
                               const std::vector<std::uint64_t>& seeds);

} // namespace kelvanor
