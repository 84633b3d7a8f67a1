#include "tolvenar/checks/tolvenar_browser_gameplay.hpp"

#include "tolvenar/checks/tolvenar_board_drawing.hpp"

#include <array>

namespace kelvanor {

namespace {

using namespace std::chrono_literals;

constexpr std::array<std::uint64_t, 3> kSeeds = {17011, 17029, 17047};
constexpr JudgeCode kThrew = JudgeCode::api_threw;

// The answer of applyPath: accepted, or refused for `reason`.
bool accepted(const ordered_json& answer) {
    return value_member(answer, "accepted") == ordered_json(true) &&
           value_member(answer, "reason") == ordered_json("accepted");
}

bool refused(const ordered_json& answer, std::string_view reason) {
    return value_member(answer, "accepted") == ordered_json(false) &&
           value_member(answer, "reason") == ordered_json(reason);
}

Judged<ordered_json> snapshot_of(BrowserGame& game) {
    return TRY(game.answer(game.snapshot(), kThrew)).value;
}

// One drawn path: connected_pairs 1 and more than one cell of its colour.
Judged<void> require_drawn(BrowserGame& game, const GamePath& path, JudgeCode code) {
    const ordered_json snap = TRY(snapshot_of(game));
    const ordered_json& drawn = value_member(value_member(snap, "paths"), path.color.c_str());
    return require(value_member(snap, "connected_pairs") == ordered_json(1) && drawn.is_array() &&
                       drawn.size() > 1,
                   code);
}

// 1-4: the API's members, the board's cells, the same board for the same
// seed and another for another, and a seed out of range refused.
Judged<void> check_api_and_seeds(BrowserGame& game) {
    TRY(require(TRY(game.api_members()) ==
                    std::vector<std::string>{"applyPath", "newGame", "reset", "snapshot"},
                JudgeCode::api_contract));
    TRY(require(TRY(game.board_cell_count()) == kBoardCells, JudgeCode::dom_cells));
    std::array<ordered_json, 3> signatures;
    for (std::size_t s = 0; s < kSeeds.size(); ++s) {
        const ordered_json first = TRY(game.answer(game.new_game(kSeeds[s]), kThrew)).value;
        const ordered_json second = TRY(game.answer(game.new_game(kSeeds[s]), kThrew)).value;
        TRY(require(first == second, JudgeCode::seed_nondeterministic));
        TRY(check_snapshot(first, kSeeds[s], SnapshotMoment::new_game));
        signatures[s] = first["board_signature"];
    }
    TRY(require(signatures[0] != signatures[1] && signatures[0] != signatures[2] &&
                    signatures[1] != signatures[2],
                JudgeCode::seed_signatures));
    return require(TRY(game.new_game(-1)).threw, JudgeCode::invalid_seed_accepted);
}

// 5-8: a rejected path changes nothing, the visible paths win, reset()
// answers the new game's snapshot, and a snapshot handed out is detached.
Judged<void> check_paths(BrowserGame& game) {
    TRY(game.answer(game.new_game(kSeeds[0]), kThrew));
    const ordered_json before = TRY(snapshot_of(game));
    const ordered_json rejected =
        TRY(game.answer(game.apply_path("unknown", ordered_json::array()), kThrew)).value;
    TRY(require(refused(rejected, "unknown_color") && TRY(snapshot_of(game)) == before,
                JudgeCode::rejection_mutated));
    for (const std::uint64_t seed : kSeeds) {
        TRY(game.answer(game.new_game(seed), kThrew));
        for (const GamePath& path : visible_paths(seed)) {
            const ordered_json answer =
                TRY(game.answer(game.apply_path(path.color, cells_value(path.cells)), kThrew))
                    .value;
            TRY(require(accepted(answer), JudgeCode::visible_path_rejected));
        }
        const ordered_json won = TRY(snapshot_of(game));
        TRY(require(value_member(won, "won") == ordered_json(true) &&
                        value_member(won, "connected_pairs") == ordered_json(3) &&
                        TRY(game.root_state()) == "won",
                    JudgeCode::win_state));
    }
    const ordered_json fresh = TRY(game.answer(game.new_game(kSeeds[1]), kThrew)).value;
    const GamePath first = visible_paths(kSeeds[1])[0];
    TRY(game.apply_path(first.color, cells_value(first.cells)));
    TRY(require(TRY(game.answer(game.reset(), kThrew)).value == fresh, JudgeCode::api_reset));
    const ordered_json untouched = TRY(snapshot_of(game));
    const PageValue copy = TRY(game.answer(game.snapshot(), kThrew));
    TRY(game.tamper(copy));
    return require(TRY(snapshot_of(game)) == untouched, JudgeCode::snapshot_attached);
}

// 9-10: the new game button starts a game (the typed seed's, or one the
// snapshot names), and the reset button clears its path.
Judged<void> check_buttons(BrowserGame& game) {
    std::uint64_t current = kSeeds[1];
    const std::string mode = TRY(game.click_new_game(std::to_string(kSeeds[1])));
    const ordered_json clicked = TRY(snapshot_of(game));
    if (mode != "seed_input") {
        const ordered_json& own = value_member(clicked, "seed");
        if (!own.is_number_unsigned() &&
            !(own.is_number_integer() && own.get<std::int64_t>() >= 0)) {
            TRY(check_snapshot(clicked, 0, SnapshotMoment::new_game));
            return judge_failure(JudgeCode::snapshot_identity);
        }
        current = own.get<std::uint64_t>();
    }
    TRY(check_snapshot(clicked, current, SnapshotMoment::new_game));
    const GamePath first = visible_paths(current)[0];
    TRY(game.apply_path(first.color, cells_value(first.cells)));
    TRY(game.click_reset());
    return require(value_member(TRY(snapshot_of(game)), "connected_pairs") == ordered_json(0),
                   JudgeCode::button_reset);
}

// 11: keyboard, mouse and touch. The keyboard comes first, so that its
// player starts where the buttons' presses left the focus, not on a cell
// the mouse pressed. The mouse's stroke is also followed on the board as
// drawn, from the new game to the reset.
Judged<void> check_inputs(DevtoolsPage& page, BrowserGame& game) {
    const std::vector<GamePath> drawn = visible_paths(kSeeds[0]);
    TRY(game.answer(game.new_game(kSeeds[0]), kThrew));
    TRY(game.draw_with_keyboard(drawn[1]));
    TRY(require_drawn(game, drawn[1], JudgeCode::keyboard_input));
    TRY(run_drawing_check(page, game, kSeeds[0], [&](const GamePath& path) -> Judged<void> {
        TRY(game.draw_with_pointer(path, BrowserGame::Pointer::mouse));
        return require_drawn(game, path, JudgeCode::mouse_input);
    }));
    TRY(game.answer(game.new_game(kSeeds[0]), kThrew));
    TRY(game.draw_with_pointer(drawn[2], BrowserGame::Pointer::touch));
    return require_drawn(game, drawn[2], JudgeCode::touch_input);
}

} // namespace

Judged<void> run_visible_gameplay_checks(DevtoolsPage& page, BrowserGame& game,
                                         const BrowserViewport& viewport) {
    TRY(check_api_and_seeds(game));
    TRY(check_paths(game));
    TRY(check_buttons(game));
    TRY(check_inputs(page, game));
    // 12. Layout, measured by the driver at the viewport it set.
    TRY(game.two_frames());
    TRY(game.check_layout(viewport, {.overflow = JudgeCode::horizontal_overflow,
                                     .clipped = JudgeCode::board_clipped,
                                     .landscape = JudgeCode::landscape_clipped,
                                     .missing = JudgeCode::board_clipped}));
    // 13. No page error, a moment later.
    TRY(game.wait(30ms));
    return require(TRY(game.page_errors()).empty(), JudgeCode::page_error);
}

} // namespace kelvanor
