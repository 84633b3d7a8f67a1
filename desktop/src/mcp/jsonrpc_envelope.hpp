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

// What one POST body holds. Only a request is answered: a notification (no
// `id`) is never run, and a response (an `id` with `result` or `error` and
// no method) answers nothing these servers asked, since they never ask.
enum class JsonRpcKind { request, notification, response };

struct JsonRpcCall {
    json id; // null when the message has none
    JsonRpcKind kind = JsonRpcKind::request;
    std::string method;
    std::optional<json> params; // absent when the request has none

    const json* params_or_null() const { return params ? &*params : nullptr; }
};

json jsonrpc_result_envelope(const json& id, json result);
json jsonrpc_error_envelope(const json& id, std::int64_t code, std::string_view message);
// The success or error envelope of one outcome.
json jsonrpc_outcome_envelope(const json& id, McpOutcome outcome);

// The message in `body`, or the error envelope answering a body that is no
// single JSON-RPC 2.0 request, notification or response with a valid id
// (-32600 with the id null for an id of another type).
std::variant<JsonRpcCall, json> read_jsonrpc_call(std::string_view body);

// "2025-11-25", "2025-06-18" or "2025-03-26": the revisions both servers speak.
bool is_known_mcp_protocol_version(std::string_view version);

// "2025-06-18" or "2025-03-26" when `params` asks for one by name, else
// "2025-11-25".
std::string agreed_mcp_protocol_version(const json* params);

// The result of a list method: `items` under `member`. The servers hand out
// no cursor, so any cursor a client sends is one they never made (-32602).
McpOutcome mcp_list_result(const json* params, std::string_view member, json items);

} // namespace kelvanor
