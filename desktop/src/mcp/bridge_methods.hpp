#pragma once
// The capability bridge's MCP methods: initialize, ping, the list methods, the
// eight argument-free tools and the four resources, each answer rebuilt from
// the frozen snapshot on every call.
#include "core/app_version.hpp"
#include "core/json_reader.hpp"
#include "mcp/jsonrpc_envelope.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kBridgeProtocolVersion = kMcpProtocolVersion;
// The server is the program: it answers with the program's version.
inline constexpr std::string_view kBridgeServerVersion = kAppVersion;

json bridge_tool_descriptor(std::string_view name, std::string_view title,
                            std::string_view description);
// The tool's result document, or nothing for a name outside the catalogue.
std::optional<json> bridge_tool_result(std::string_view name, const json& snapshot,
                                       std::uint64_t expires_at_ms);
// Two-space pretty text with sorted keys and non-ASCII kept as UTF-8.
std::optional<std::string> render_tool_text(const json& document);

McpOutcome read_bridge_resource(const json* params, const json& snapshot,
                                std::uint64_t expires_at_ms);
// `params` is null when the request carried none.
McpOutcome dispatch_bridge_mcp_method(std::string_view method, const json* params,
                                      const json& snapshot, std::uint64_t expires_at_ms);

} // namespace kelvanor
