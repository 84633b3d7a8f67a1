#pragma once
// The board observer's result as the ledger's board arm reads it: the
// observer writes it (`serialize_board_observer_result`), the page hands it
// back, and it is read here once; the arm then works on these values alone.
// A member of the wrong type reads as absent: every check asks for one exact
// value, so both refuse alike.
#include "core/json_flags.hpp"
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct BoardObserverRecord {
    std::optional<std::string> schema;
    std::optional<std::string> snapshot_schema;
    // The promises of a read-only observation: no write, no credential, no
    // raw payload, key or description given back.
    std::vector<JsonFlag> flags;
    std::optional<std::string> response_digest; // as the observer wrote it, any case
    // By the count rule (0 unless a whole count).
    std::uint64_t lanes = 0;
    std::uint64_t cards = 0;
    std::uint64_t incomplete_contracts = 0;
    std::uint64_t ready_for_agent = 0;
    std::uint64_t warnings_total = 0; // the array's length, else 0
};

BoardObserverRecord read_board_observer_result(const json& result);

} // namespace kelvanor
