/*
 * Reloads the page, attaches a BrowserGame to the new document and has it prove its API, one new
 * game, its layout and its drawn board. The steps run in a lambda, so a failing TRY leaves only
 * the lambda and the code after it can still turn the game's failure into kBroken.
 */
#include "tolvenar/checks/tolvenar_browser_return_visit.hpp"

#include "tolvenar/checks/tolvenar_board_drawing.hpp"

#include <chrono>

namespace kelvanor {

namespace {

constexpr JudgeCode kBroken = JudgeCode::return_visit_broken;
constexpr std::chrono::seconds kReloadBudget{12};

} // namespace

Judged<BrowserGame> run_return_visit(DevtoolsPage& page, const BrowserViewport& viewport,
                                     std::uint64_t seed) {
    auto visited = [&]() -> Judged<BrowserGame> {
        TRY(page.reload(kReloadBudget));
        BrowserGame game = TRY(BrowserGame::attach(page));
        TRY(require(TRY(game.api_members()) ==
                        std::vector<std::string>{"applyPath", "newGame", "reset", "snapshot"},
                    kBroken));
        // The call is read without answer(), so a throw gives kBroken at once, and the returned
        // value is checked only when there was none.
        const PageCall fresh = TRY(game.new_game(seed));
        TRY(require(
            !fresh.threw &&
                check_snapshot(fresh.returned.value, seed, SnapshotMoment::new_game).has_value(),
            kBroken));
        TRY(game.check_layout(
            viewport,
            {.overflow = kBroken, .clipped = kBroken, .landscape = kBroken, .missing = kBroken}));
        TRY(check_board_shown(page, fresh.returned.value, kBroken));
        return game;
    }();
    // Whatever the game did wrong on its return is that; a browser that
    // could not answer stays what it was.
    if (!visited && visited.error().culprit == Culprit::game &&
        visited.error().code != JudgeCode::page_navigated) {
        return judge_failure(kBroken);
    }
    // A page_navigated failure also comes through here with its own code.
    return visited;
}

} // namespace kelvanor
