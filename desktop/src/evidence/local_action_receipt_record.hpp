#pragma once
// A local action lane receipt as the ledger reads it: the lane builds and
// seals it, and it is read here once; the ledger's check and its claims then
// work on these values alone. A member of the wrong type reads as absent,
// except where the claims copy a value whole.
#include "core/json_flags.hpp"
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct LocalActionReceiptRecord {
    std::optional<std::string> schema;
    std::optional<std::string> contract_version;
    std::optional<std::string> action;
    std::optional<std::string> state;
    std::optional<std::string> plan_sha256;
    std::optional<std::string> session_id_sha256;
    // The privacy and capability secrets it promises it never stored.
    std::vector<JsonFlag> flags;
    std::optional<bool> started;
    std::optional<std::string> decision;         // "/human_decision/status"
    std::optional<std::uint64_t> consumed_at_ms; // a whole count, else none
    bool consumed_at_present = false;            // any value there but null
    // Copied whole, null when absent.
    json request_id;
    json client_id;
    json target;
    json elapsed_ms;        // copied as it stands, of any type; 0 when absent
    json success;           // "/execution/success", false when absent
    json capability_issued; // "/capability/issued", false when absent
    json declared_digest;
};

LocalActionReceiptRecord read_local_action_receipt(const json& receipt);

} // namespace kelvanor
