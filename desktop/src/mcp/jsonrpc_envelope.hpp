#pragma once
// The JSON-RPC 2.0 side of both loopback MCP servers: reading one request
// from a POST body, the two answers (the id, a string, an integer or null,
// echoed unchanged; an error has no `data` member) and the protocol version
// "initialize" agrees.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kelvanor {

inline constexpr std::string_view kMcpProtocolVersion = "2025-11-25";

struct JsonRpcError {
    std::int64_t code;
    std::string message;
};

// A method's result, or the error the envelope carries instead.
using McpOutcome = std::variant<json, JsonRpcError>;

struct JsonRpcCall {
    json id;                   // null when the request has none
    bool notification = false; // no `id` member: nothing is run
    std::string method;
    std::optional<json> params; // absent when the request has none

    const json* params_or_null() const { return params ? &*params : nullptr; }
};

json jsonrpc_result_envelope(const json& id, json result);
json jsonrpc_error_envelope(const json& id, std::int64_t code, std::string_view message);
// The success or error envelope of one outcome.
json jsonrpc_outcome_envelope(const json& id, McpOutcome outcome);

// The request in `body`, or the error envelope answering a body that is no
// single JSON-RPC 2.0 request with a method and a valid id (-32600 with the
// id null for an id of another type).
std::variant<JsonRpcCall, json> read_jsonrpc_call(std::string_view body);

// "2025-06-18" or "2025-03-26" when `params` asks for one by name, else
// "2025-11-25".
std::string agreed_mcp_protocol_version(const json* params);

} // namespace kelvanor
