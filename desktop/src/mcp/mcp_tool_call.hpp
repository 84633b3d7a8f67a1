#pragma once
// A `tools/call` request's params as both loopback MCP servers read them:
// the tool's name, and its arguments as sent. Each server then checks the
// name against its own catalogue and the arguments against the tool.
#include "core/json_reader.hpp"
#include "mcp/jsonrpc_envelope.hpp"

#include <string>
#include <variant>

namespace kelvanor {

struct McpToolCall {
    std::string name;
    const json* arguments = nullptr; // into the params; none when absent
};

// The call, or the error both servers answer: -32602 for params that are no
// object ("tools/call params object required") or a name that is no string
// ("tools/call name required").
std::variant<McpToolCall, JsonRpcError> read_mcp_tool_call(const json* params);

} // namespace kelvanor
