/*
 * Probes a game through its page API with the caller's seeds and answers how many check families
 * passed. run_holdout_checks picks the families by viewport label, and Holdout runs them over one
 * shared BrowserGame. Each family starts a new game first, so none builds on a board another left.
 * Fixed probe paths are written as base cells and moved to the seed's board before they are sent.
 * The first failure leaves through TRY with its own code, and page errors are read once at the
 * end.
 */
#include "tolvenar/checks/tolvenar_holdout_checks.hpp"

#include <algorithm>
#include <set>

namespace kelvanor {

namespace {

using namespace std::chrono_literals;

constexpr JudgeCode kThrew = JudgeCode::api_threw;

// A path the rules forbid: the reason the game must refuse it with, and the
// codes of another reason and of a board the refusal changed.
struct ForbiddenPath {
    std::string_view reason;
    JudgeCode wrong_reason;
    JudgeCode mutated;
};
constexpr ForbiddenPath kPathTooShort{"path_too_short", JudgeCode::reason_path_too_short,
                                      JudgeCode::mutation_path_too_short};
constexpr ForbiddenPath kInvalidCell{"invalid_cell", JudgeCode::reason_invalid_cell,
                                     JudgeCode::mutation_invalid_cell};
constexpr ForbiddenPath kOutOfBounds{"out_of_bounds", JudgeCode::reason_out_of_bounds,
                                     JudgeCode::mutation_out_of_bounds};
constexpr ForbiddenPath kRepeatedCell{"repeated_cell", JudgeCode::reason_repeated_cell,
                                      JudgeCode::mutation_repeated_cell};
constexpr ForbiddenPath kNonContiguous{"non_contiguous", JudgeCode::reason_non_contiguous,
                                       JudgeCode::mutation_non_contiguous};
constexpr ForbiddenPath kEndpointMismatch{"endpoint_mismatch", JudgeCode::reason_endpoint_mismatch,
                                          JudgeCode::mutation_endpoint_mismatch};
constexpr ForbiddenPath kObstacleCollision{"obstacle_collision",
                                           JudgeCode::reason_obstacle_collision,
                                           JudgeCode::mutation_obstacle_collision};
constexpr ForbiddenPath kEndpointCollision{"endpoint_collision",
                                           JudgeCode::reason_endpoint_collision,
                                           JudgeCode::mutation_endpoint_collision};
constexpr ForbiddenPath kPathCollision{"path_collision", JudgeCode::reason_path_collision,
                                       JudgeCode::mutation_path_collision};

using BaseCells = std::vector<std::pair<int, int>>;

// Keeps the order of `base`, since the order of the cells is the path.
std::vector<BoardCell> cells_of(std::uint64_t seed, const BaseCells& base) {
    std::vector<BoardCell> out;
    for (const auto& [row, column] : base) {
        out.push_back(seed_cell(seed, row, column));
    }
    return out;
}

// Joins the lists as they come and does not look at the seams: the last cell of one list must
// neighbour the first of the next, or the probe fails for contiguity instead of the rule it is
// meant for.
BaseCells concat(std::initializer_list<BaseCells> lists) {
    BaseCells out;
    for (const BaseCells& list : lists) {
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

// Column 8 is included: row_zero(1) gives the eight cells (0,1) to (0,8), and a `from` above 8
// gives none.
BaseCells row_zero(int from) {
    BaseCells out;
    for (int c = from; c <= 8; ++c) {
        out.emplace_back(0, c);
    }
    return out;
}

class Holdout {
  public:
    explicit Holdout(BrowserGame& game) : game_(game) {}

    Judged<ordered_json> snapshot() { return TRY(game_.answer(game_.snapshot(), kThrew)).value; }
    Judged<ordered_json> apply(const std::string& color, const std::vector<BoardCell>& cells) {
        return TRY(game_.answer(game_.apply_path(color, cells_value(cells)), kThrew)).value;
    }
    // The current game must already be one of `seed`, because colour and cells are worked out from
    // the seed and not read from the page. `code` covers a refusal only; a throw stays kThrew.
    Judged<void> accepts(std::uint64_t seed, int role, JudgeCode code) {
        const ordered_json outcome = TRY(apply(
            role_color(seed, role), visible_paths(seed)[static_cast<std::size_t>(role)].cells));
        return require(value_member(outcome, "accepted") == ordered_json(true), code);
    }
    Judged<void> rejects(const std::string& color, const std::vector<BoardCell>& cells,
                         const ForbiddenPath& rule) {
        return refused(color, cells_value(cells), rule);
    }
    // Takes the cells as JSON, so that a path with no BoardCell form can be sent too. The reason
    // is judged before the board, so a game that fails in both reports wrong_reason.
    Judged<void> refused(const std::string& color, const ordered_json& cells,
                         const ForbiddenPath& rule) {
        const ordered_json before = TRY(snapshot());
        const ordered_json outcome =
            TRY(game_.answer(game_.apply_path(color, cells), kThrew)).value;
        TRY(require(value_member(outcome, "accepted") == ordered_json(false) &&
                        value_member(outcome, "reason") == ordered_json(rule.reason),
                    rule.wrong_reason));
        // Both views must match: the snapshot inside the answer and one asked for afterwards.
        // Either alone could hide a change that the other shows.
        return require(value_member(outcome, "snapshot") == before && TRY(snapshot()) == before,
                       rule.mutated);
    }

    Judged<void> boundary(const std::vector<std::uint64_t>& hidden) {
        // The two ends of the unsigned 32-bit range are tried along with the hidden seeds.
        std::vector<std::uint64_t> seeds = {0, 4294967295ULL};
        seeds.insert(seeds.end(), hidden.begin(), hidden.end());
        std::set<std::string> seen;
        for (const std::uint64_t seed : seeds) {
            const ordered_json first = TRY(game_.answer(game_.new_game(seed), kThrew)).value;
            const ordered_json second = TRY(game_.answer(game_.new_game(seed), kThrew)).value;
            TRY(require(first == second, JudgeCode::seed_nondeterministic));
            const std::string expected = board_signature(seed);
            TRY(require(value_member(first, "seed") == ordered_json(seed) &&
                            value_member(first, "seed_u32") == ordered_json(seed) &&
                            value_member(first, "board_signature") == ordered_json(expected),
                        JudgeCode::seed_boundary_signature));
            seen.insert(expected);
        }
        // The set drops equal signatures, so the count shows a collision: three hidden seeds need
        // five distinct entries, and a hidden seed of 0 would repeat the first one and leave four.
        TRY(require(seen.size() == hidden.size() + 2, JudgeCode::hidden_seed_collision));
        // One below the range, one above it, a fraction, a number as text, and null. The game must
        // throw for each; returning a value of whatever kind counts as acceptance.
        for (const ordered_json& invalid :
             {ordered_json(-1), ordered_json(4294967296ULL), ordered_json(1.5), ordered_json("1"),
              ordered_json(nullptr)}) {
            TRY(require(TRY(game_.new_game(invalid)).threw, JudgeCode::invalid_seed_accepted));
        }
        return {};
    }

    Judged<void> collision(std::uint64_t seed) {
        TRY(game_.answer(game_.new_game(seed), kThrew));
        // Role 0's path must be on the board first, as it is what the next path runs into. A
        // refusal here is a failed setup, not a failed collision rule.
        TRY(accepts(seed, 0, JudgeCode::collision_setup));
        // The path has 19 contiguous cells: from (4,1) to the left edge, up column 0, along row 0,
        // down column 8 and back to (4,7).
        return rejects(role_color(seed, 1),
                       cells_of(seed, concat({{{4, 1}, {4, 0}, {3, 0}, {2, 0}, {1, 0}},
                                              row_zero(0),
                                              {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {4, 7}}})),
                       kPathCollision);
    }

    Judged<void> reset(std::uint64_t seed) {
        const ordered_json initial = TRY(game_.answer(game_.new_game(seed), kThrew)).value;
        TRY(accepts(seed, 0, JudgeCode::reset_setup));
        const PageValue restored = TRY(game_.answer(game_.reset(), kThrew));
        // A path was drawn in between, so equality with `initial` shows that reset cleared it,
        // both in the answer and in the game's own state.
        TRY(require(restored.value == initial && TRY(snapshot()) == initial,
                    JudgeCode::reset_state));
        // The returned snapshot changed by the checks must not be the game's.
        TRY(require(TRY(game_.tamper(restored)), JudgeCode::reset_not_detached));
        // Read after the tampering, so `changed` holds the altered object. If that object were the
        // game's live state, a new snapshot would show the same alteration and equal it.
        const ordered_json changed = TRY(game_.read_again(restored));
        return require(TRY(snapshot()) != changed, JudgeCode::reset_not_detached);
    }

    Judged<void> invalid_input(std::uint64_t seed) {
        // No path is drawn in this family, and each refusal must leave the board as it was, so all
        // the probes below share this one game.
        TRY(game_.answer(game_.new_game(seed), kThrew));
        const std::string color = role_color(seed, 1);
        const std::vector<BoardCell> valid = visible_paths(seed)[1].cells;
        const BoardCell last = valid.back();
        // The valid path from index `from` on: rest(2) drops the first two cells, which the probes
        // replace with their own, and keeps the right end.
        const auto rest = [&](std::size_t from) {
            return std::vector<BoardCell>(valid.begin() + static_cast<std::ptrdiff_t>(from),
                                          valid.end());
        };
        const auto joined = [](std::vector<BoardCell> head, const std::vector<BoardCell>& tail) {
            head.insert(head.end(), tail.begin(), tail.end());
            return head;
        };
        TRY(rejects(color, {}, kPathTooShort));
        // A cell at 1.5 has no BoardCell form: it goes as a value.
        {
            ordered_json cells = cells_value({valid[0]});
            cells.push_back({{"row", 1.5}, {"column", 1}});
            cells.push_back({{"row", last.row}, {"column", last.column}});
            TRY(refused(color, cells, kInvalidCell));
        }
        // The path also jumps between its cells, so the game has to judge bounds before contiguity
        // to give this reason.
        TRY(rejects(color, {valid[0], {-1, 0}, last}, kOutOfBounds));
        // valid[1] comes twice in a row and the rest is untouched. The repeat is also a step of no
        // length, so it must be named ahead of non_contiguous.
        TRY(rejects(color, joined({valid[0], valid[1], valid[1]}, rest(2)), kRepeatedCell));
        // Only the second cell is exchanged, so both ends still fit the colour and the jump is
        // what is left to refuse.
        TRY(rejects(color, joined({valid[0], seed_cell(seed, 0, 0)}, rest(2)), kNonContiguous));
        // Role 0's own valid cells sent under role 1's colour: nothing but the ends is wrong.
        TRY(rejects(color, visible_paths(seed)[0].cells, kEndpointMismatch));
        TRY(rejects(
            color,
            cells_of(seed,
                     {{4, 1}, {3, 1}, {3, 2}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}}),
            kObstacleCollision));
        TRY(rejects(color,
                    cells_of(seed, concat({{{4, 1}, {3, 1}, {2, 1}, {1, 1}},
                                           row_zero(1),
                                           {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {4, 7}}})),
                    kEndpointCollision));
        // Compares the program's own role colours and asks the game nothing. With equal colours
        // the endpoint mismatch above would have tested a matching path.
        return require(role_color(seed, 0) != color, JudgeCode::color_roles_collapsed);
    }

    Judged<void> mobile(std::uint64_t seed, const BrowserViewport& viewport) {
        TRY(game_.answer(game_.new_game(seed), kThrew));
        // With a path drawn, the comparison below covers a game in play and not just an empty
        // board.
        TRY(accepts(seed, 2, JudgeCode::mobile_setup));
        const ordered_json before = TRY(snapshot());
        TRY(game_.wait(40ms));
        TRY(require(TRY(snapshot()) == before, JudgeCode::viewport_state_changed));
        return game_.check_layout(viewport, {.overflow = JudgeCode::mobile_horizontal_overflow,
                                             .clipped = JudgeCode::mobile_board_clipped,
                                             .landscape = JudgeCode::mobile_landscape_clipped,
                                             .missing = JudgeCode::mobile_horizontal_overflow});
    }

  private:
    // Not owned; the game must outlive this object.
    BrowserGame& game_;
};

} // namespace

Judged<int> run_holdout_checks(BrowserGame& game, const BrowserViewport& viewport,
                               const std::vector<std::uint64_t>& seeds) {
    TRY(require(TRY(game.api_members()) ==
                    std::vector<std::string>{"applyPath", "newGame", "reset", "snapshot"},
                JudgeCode::api_contract));
    const std::size_t n = seeds.size();
    Holdout holdout(game);
    int count = 0;
    if (viewport.label == "desktop") {
        TRY(holdout.boundary(seeds));
        // The index is held to the last seed: three or more seeds give the third, two the second,
        // one the first. An empty list would make n - 1 wrap, so the caller must pass at least
        // one.
        TRY(holdout.collision(seeds[std::min<std::size_t>(2, n - 1)]));
        TRY(holdout.reset(seeds[std::min<std::size_t>(1, n - 1)]));
        TRY(holdout.invalid_input(seeds[0]));
        count = 4;
    } else {
        TRY(holdout.mobile(seeds[n - 1], viewport));
        count = 1;
    }
    // Gives errors raised shortly after the last call time to be recorded before they are read.
    TRY(game.wait(30ms));
    TRY(require(TRY(game.page_errors()).empty(), JudgeCode::page_error));
    return count;
}

} // namespace kelvanor
