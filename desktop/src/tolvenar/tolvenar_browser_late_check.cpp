#include "tolvenar/tolvenar_browser_late_check.hpp"

namespace kelvanor {

namespace {

Result<void> require(bool holds, const char* code) {
    if (!holds) {
        return fail(code);
    }
    return {};
}

// The game's answer, or `code` when the API threw or is gone.
Result<ordered_json> late_snapshot(BrowserGame& game, const char* code) {
    return TRY(game.answer(game.snapshot(), code)).value;
}

} // namespace

Result<void> run_late_check(DevtoolsPage& page, BrowserGame& game, const BrowserViewport& viewport,
                            const LateCheckCodes& codes) {
    // The game the checks left is the one that must still be there.
    const ordered_json before = TRY(late_snapshot(game, codes.api));
    const ordered_json& seed = value_member(before, "seed");
    TRY(require(seed.is_number_unsigned() ||
                    (seed.is_number_integer() && seed.get<std::int64_t>() >= 0),
                codes.api));

    TRY(page.advance_clock(kLateCheckClock, kLateCheckRealLimit));
    // Frames still come while the clock stands. One is enough: the page's
    // own frame callbacks, asked for before this one, run first in it, so a
    // game that draws from its frames has drawn the late state.
    TRY(page.in_evaluator_world(
        "new Promise(function (done) { requestAnimationFrame(function () { done(0); }); })"));

    TRY(require(TRY(game.board_cell_count()) == 81, codes.board));
    if (auto laid = game.check_layout(viewport, {.overflow = codes.board,
                                                 .clipped = codes.board,
                                                 .landscape = codes.board,
                                                 .missing = codes.board});
        !laid) {
        return fail(is_driver_code(laid.error()) ? laid.error() : std::string(codes.board));
    }
    const ordered_json after = TRY(late_snapshot(game, codes.api));
    return require(snapshot_refusal(after, seed.get<std::uint64_t>(), false).empty(), codes.api);
}

} // namespace kelvanor
