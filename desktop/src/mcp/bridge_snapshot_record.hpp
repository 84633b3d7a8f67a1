#pragma once
// The capability bridge's snapshot as its validation reads it: the page
// builds it, and the promises it makes are read here once; the checks then
// work on these values alone. A member of the wrong type reads as absent:
// every check asks for one exact value, so both refuse alike. The passport it
// carries stays in the snapshot: the record points into it.
#include "core/json_flags.hpp"
#include "core/json_reader.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct BridgeSnapshotRecord {
    bool is_object = false;
    std::optional<std::string> schema;
    std::optional<std::string> contract_version;
    // Read-only, no permission beyond reading, local and ephemeral, no MCP
    // action: in the order the validation tests them.
    std::vector<JsonFlag> flags;
    std::optional<std::string> mcp_transport;
    std::optional<std::string> mcp_protocol_version;
    // The tool names in order, a member of another type as none; none for
    // no array.
    std::optional<std::vector<std::optional<std::string>>> mcp_tools;
    std::optional<std::string> passport_schema;
    const json* passport = nullptr;
};

BridgeSnapshotRecord read_bridge_snapshot(const json& snapshot);

} // namespace kelvanor
