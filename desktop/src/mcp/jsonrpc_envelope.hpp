#pragma once
// The two JSON-RPC 2.0 answers of both loopback MCP servers. The id is echoed
// whatever its JSON type; an error has no `data` member.
#include "core/json_reader.hpp"

#include <cstdint>
#include <string_view>

namespace kelvanor {

json jsonrpc_result_envelope(const json& id, json result);
json jsonrpc_error_envelope(const json& id, std::int64_t code, std::string_view message);

} // namespace kelvanor
