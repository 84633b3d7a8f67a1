#pragma once
// One card of the observed board as the composer reads it: the page sends
// back a card of the snapshot that board_snapshot made, and it is read here
// once; the composer's checks then work on these values alone. A member of
// the wrong type reads as absent, so each check words its own refusal.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct WorkCard {
    std::optional<std::string> source_key;
    std::optional<std::string> name;
    bool ready_for_agent = false; // work_state is "ready_for_agent"
    // The card's contract, an absent or malformed one read as empty.
    std::vector<std::string> missing; // its string codes, in order
    bool context_present = false;     // the boolean true
    std::optional<std::uint64_t> acceptance_checks_total;
    // Kept as sent whatever it holds: the plan repeats it; only a non-empty
    // array counts as a boundary.
    std::optional<json> permission_boundaries;
};

WorkCard read_work_card(const json& card);

} // namespace kelvanor
