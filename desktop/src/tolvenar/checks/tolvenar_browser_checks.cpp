/*
 * Derives from the contract text what a seed's board must be and holds a page's snapshot to it.
 * The contract is parsed once, on first use, and then only read. The seed's low three bits pick a
 * symmetry and its quotient by 8 a shift of the colours; paths, expected board and signature go
 * through these same two mappings, so they agree for a seed. check_snapshot works from the outer
 * shape in to single cells, each step making the lookups of the next possible.
 */
#include "tolvenar/checks/tolvenar_browser_checks.hpp"

#include "tolvenar/tolvenar_assets.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kelvanor {

namespace {

struct Contract {
    ordered_json text;
    std::vector<std::string> colors;
    std::vector<std::string> exact_fields; // sorted
};

const Contract& contract() {
    // A local static is built once even when threads race to the first call, and references into
    // it stay valid. It is handed out as const, where operator[] adds no key, so names looked up
    // must exist in the contract.
    static const Contract c = [] {
        Contract made;
        made.text = ordered_json::parse(kVisibleGameplayContractText);
        made.colors = made.text["board"]["colors"].get<std::vector<std::string>>();
        made.exact_fields = made.text["snapshot"]["exact_fields"].get<std::vector<std::string>>();
        std::sort(made.exact_fields.begin(), made.exact_fields.end());
        return made;
    }();
    return c;
}

const ordered_json& layout() {
    return contract().text["base_layout"];
}

unsigned color_offset(std::uint64_t seed) {
    // Seeds 0 to 7 give 0, 8 to 15 give 1, 16 to 23 give 2, and 24 starts over.
    return static_cast<unsigned>((seed / 8) % 3);
}

std::vector<std::string> sorted_keys(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    // ordered_json keeps insertion order; sorting makes the order in which a page wrote its
    // members irrelevant.
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

const ordered_json& value_member(const ordered_json& object, const char* key) {
    static const ordered_json none;
    // A non-object, an absent key and a null member all read as null. The reference may point into
    // `object` and must not outlive it.
    if (!object.is_object()) {
        return none;
    }
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

const std::vector<std::string>& gameplay_colors() {
    return contract().colors;
}

BoardCell seed_cell(std::uint64_t seed, int row, int column) {
    // Each case maps the 9 by 9 board onto itself one to one: 0 to 3 are quarter turns, the rest
    // mirrorings. For seed 1, cell (0, 2) moves to (2, 8).
    switch (seed & 7) {
    case 0:
        return {row, column};
    case 1:
        return {column, 8 - row};
    case 2:
        return {8 - row, 8 - column};
    case 3:
        return {8 - column, row};
    case 4:
        return {row, 8 - column};
    case 5:
        return {8 - column, 8 - row};
    case 6:
        return {8 - row, column};
    default:
        return {column, row};
    }
}

std::string role_color(std::uint64_t seed, int role) {
    const auto& colors = gameplay_colors();
    return colors[(static_cast<unsigned>(role) + color_offset(seed)) % colors.size()];
}

std::vector<GamePath> visible_paths(std::uint64_t seed) {
    std::vector<GamePath> paths;
    for (const auto& entry : layout()["visible_solution_paths"]) {
        GamePath path{role_color(seed, entry["role"].get<int>()), {}};
        for (const auto& cell : entry["cells"]) {
            path.cells.push_back(seed_cell(seed, cell[0].get<int>(), cell[1].get<int>()));
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

namespace {

struct ExpectedCell {
    std::string kind = "empty";
    std::string color; // empty for none
};

std::array<ExpectedCell, kBoardCells> expected_board(std::uint64_t seed) {
    std::array<ExpectedCell, kBoardCells> board;
    const auto mark = [&](const ordered_json& at, std::string kind, std::string color) {
        const BoardCell c = seed_cell(seed, at[0].get<int>(), at[1].get<int>());
        // Row-major index: (2, 8) is 26. Base coordinates must be 0 to 8, as nothing checks the
        // index.
        board[static_cast<std::size_t>(c.row * 9 + c.column)] = {std::move(kind), std::move(color)};
    };
    for (const auto& obstacle : layout()["obstacles"]) {
        mark(obstacle, "obstacle", "");
    }
    // Marked after the obstacles, so an endpoint would win a shared cell.
    for (const auto& endpoint : layout()["endpoints"]) {
        const std::string color = role_color(seed, endpoint["role"].get<int>());
        mark(endpoint["source"], "source", color);
        mark(endpoint["receiver"], "receiver", color);
    }
    return board;
}

} // namespace

std::string board_signature(std::uint64_t seed) {
    // For seed 10 the text goes on with "10|2|1|". The seed itself is part of it, so seeds 24
    // apart hash different texts though their boards are equal.
    std::string text = "vodavo-dizu-v1|" + std::to_string(seed) + "|" + std::to_string(seed & 7) +
                       "|" + std::to_string(color_offset(seed)) + "|";
    const auto board = expected_board(seed);
    for (std::size_t i = 0; i < board.size(); ++i) {
        const ExpectedCell& cell = board[i];
        text += i == 0 ? "" : ",";
        text += cell.kind == "obstacle"   ? "#"
                : cell.kind == "source"   ? "s:" + cell.color
                : cell.kind == "receiver" ? "r:" + cell.color
                                          : ".";
    }
    std::uint32_t hash = 0x811c9dc5U;
    // Bytes are read unsigned, as a negative char would alter the hash's high bits; the product
    // wraps at 32 bits.
    for (const unsigned char byte : text) {
        hash = (hash ^ byte) * 0x01000193U;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

ordered_json cells_value(const std::vector<BoardCell>& cells) {
    // Starting from array() makes an empty list [] and not null.
    ordered_json list = ordered_json::array();
    for (const BoardCell& c : cells) {
        list.push_back({{"row", c.row}, {"column", c.column}});
    }
    return list;
}

Judged<void> check_snapshot(const ordered_json& snap, std::uint64_t seed, SnapshotMoment moment) {
    if (!snap.is_object()) {
        return judge_failure(JudgeCode::snapshot_absent);
    }
    const Contract& c = contract();
    // Must precede the lookups below, which need their keys to be present.
    if (sorted_keys(snap) != c.exact_fields) {
        return judge_failure(JudgeCode::snapshot_fields);
    }
    if (snap["schema"] != c.text["snapshot"]["schema"] ||
        snap["contract_version"] != c.text["contract_version"]) {
        return judge_failure(JudgeCode::snapshot_contract);
    }
    // Compared as JSON values: 9.0 equals 9, but the string "9" does not.
    if (snap["seed"] != ordered_json(seed) || snap["seed_u32"] != ordered_json(seed) ||
        snap["rows"] != ordered_json(9) || snap["columns"] != ordered_json(9)) {
        return judge_failure(JudgeCode::snapshot_identity);
    }
    const ordered_json& cells = snap["cells"];
    // is_array comes first because an object with 81 members has the same size.
    if (snap["pairs_total"] != ordered_json(3) || snap["colors"] != ordered_json(c.colors) ||
        !cells.is_array() || cells.size() != kBoardCells) {
        return judge_failure(JudgeCode::snapshot_topology);
    }
    if (snap["board_signature"] != ordered_json(board_signature(seed))) {
        return judge_failure(JudgeCode::snapshot_signature);
    }
    // Must stay in alphabetical order, since it is compared with sorted keys.
    static const std::vector<std::string> cell_fields = {"color", "column", "kind", "path_color",
                                                         "row"};
    const auto board = expected_board(seed);
    // The checks run cell by cell, so initial_cell at position 0 is reported before cell_fields at
    // position 5. Position 26 must be row 2, column 8.
    for (std::size_t p = 0; p < kBoardCells; ++p) {
        const ordered_json& cell = cells[p];
        if (!cell.is_object() || sorted_keys(cell) != cell_fields) {
            return judge_failure(JudgeCode::cell_fields);
        }
        if (cell["row"] != ordered_json(p / 9) || cell["column"] != ordered_json(p % 9)) {
            return judge_failure(JudgeCode::cell_order);
        }
        const ordered_json color =
            board[p].color.empty() ? ordered_json(nullptr) : ordered_json(board[p].color);
        // In play, kinds and colours are left unjudged; fields and order still count.
        if (moment == SnapshotMoment::new_game &&
            (cell["kind"] != ordered_json(board[p].kind) || cell["color"] != color ||
             !cell["path_color"].is_null())) {
            return judge_failure(JudgeCode::initial_cell);
        }
    }
    return {};
}

} // namespace kelvanor
