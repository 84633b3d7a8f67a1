#pragma once
// A Benchmark Commons receipt as its checks read it: the backend writes the
// receipt when an export or a revocation is recorded, keeps it in the
// registry and hands it to the ledger; each reader reads it here once. A
// member of the wrong type reads as absent.
#include "core/json_flags.hpp"
#include "core/json_reader.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct CommonsReceiptRecord {
    std::optional<std::string> contract_version;
    std::optional<std::string> action;
    std::optional<std::string> contribution_id;
    std::optional<std::string> observation_sha256;
    std::optional<std::string> document_sha256;
    bool file_present = false; // `file` is an object
    std::optional<std::string> file_destination;
    std::optional<std::string> file_filename;
    // Nothing sent, no proof claimed, then the decision taken in the native
    // window, in the order the structure check tests them.
    std::vector<JsonFlag> flags;
    std::optional<std::string> decision_status; // human_decision.status
};

CommonsReceiptRecord read_commons_receipt(const json& receipt);

} // namespace kelvanor
