#pragma once
// The comparisons both browser evaluators make, on values the driver copied
// out of the page by value: the expected boards, paths and signatures of the
// public contract, and the snapshot check. They run here, in the program,
// where no code of the page can reach them.
#include "core/declared_json.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanor {

// The board: 9 rows of 9 cells.
inline constexpr int kBoardSide = 9;
inline constexpr int kBoardCells = kBoardSide * kBoardSide;

struct BoardCell {
    int row = 0;
    int column = 0;
};

struct GamePath {
    std::string color;
    std::vector<BoardCell> cells;
};

// The contract's colours, in order.
const std::vector<std::string>& gameplay_colors();

// A base cell [row, column] moved by the seed's symmetry (seed & 7).
BoardCell seed_cell(std::uint64_t seed, int row, int column);
// The colour of a role for a seed.
std::string role_color(std::uint64_t seed, int role);
// The visible solution paths of a seed, one per role in role order.
std::vector<GamePath> visible_paths(std::uint64_t seed);
// The FNV-1a signature of a seed's initial board, 8 lower-case hex digits.
std::string board_signature(std::uint64_t seed);

// Cells as the page API takes them: [{"row": r, "column": c}, ...].
ordered_json cells_value(const std::vector<BoardCell>& cells);

// Which snapshot is checked: a new game's, whose cells are still the
// board's own, or one taken while a game is played.
enum class SnapshotMoment { new_game, in_play };

// Passes when `snapshot` is a snapshot of `seed` taken at `moment`, else
// fails with the first failing code: snapshot_absent, snapshot_fields,
// snapshot_contract, snapshot_identity, snapshot_topology,
// snapshot_signature, cell_fields, cell_order, initial_cell.
Judged<void> check_snapshot(const ordered_json& snapshot, std::uint64_t seed,
                            SnapshotMoment moment);

// Member `key` of an object, or null.
const ordered_json& value_member(const ordered_json& object, const char* key);

} // namespace kelvanor
