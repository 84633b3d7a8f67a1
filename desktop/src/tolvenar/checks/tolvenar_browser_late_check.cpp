#include "tolvenar/checks/tolvenar_browser_late_check.hpp"

#include <chrono>

namespace kelvanor {

namespace {

// The game's answer, or `code` when the API threw or is gone.
Judged<ordered_json> late_snapshot(BrowserGame& game, JudgeCode code) {
    return TRY(game.answer(game.snapshot(), code)).value;
}

} // namespace

Judged<void> run_late_check(DevtoolsPage& page, BrowserGame& game, const BrowserViewport& viewport,
                            const LateCheckCodes& codes) {
    // The game the checks left is the one that must still be there.
    const ordered_json before = TRY(late_snapshot(game, codes.api));
    const ordered_json& seed = value_member(before, "seed");
    TRY(require(seed.is_number_unsigned() ||
                    (seed.is_number_integer() && seed.get<std::int64_t>() >= 0),
                codes.api));

    // Frames still come while the clock stands. One after each step is
    // enough: the page's own frame callbacks, asked for before this one,
    // run first in it, so a game that draws from its frames has drawn each
    // step's state, the late one last.
    const auto limit = std::chrono::steady_clock::now() + kLateCheckRealLimit;
    for (int step = 0; step < kLateCheckSteps; ++step) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            limit - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) {
            return judge_failure(JudgeCode::page_clock_stalled);
        }
        TRY(page.advance_clock(kLateCheckClock / kLateCheckSteps, left));
        TRY(page.in_evaluator_world(
            "new Promise(function (done) { requestAnimationFrame(function () { done(0); }); })"));
    }

    TRY(require(TRY(game.board_cell_count()) == kBoardCells, codes.board));
    if (auto laid = game.check_layout(viewport, {.overflow = codes.board,
                                                 .clipped = codes.board,
                                                 .landscape = codes.board,
                                                 .missing = codes.board});
        !laid) {
        // The layout's own refusal is the late board's; a browser that
        // could not answer stays what it was.
        if (laid.error().culprit != Culprit::game) {
            return std::unexpected(std::move(laid).error());
        }
        return judge_failure(codes.board);
    }
    const ordered_json after = TRY(late_snapshot(game, codes.api));
    return require(
        check_snapshot(after, seed.get<std::uint64_t>(), SnapshotMoment::in_play).has_value(),
        codes.api);
}

} // namespace kelvanor
