/*
 * Reads one POST body into a typed call and wraps results or errors into JSON-RPC envelopes.
 * read_jsonrpc_call checks in a fixed order (parse, object, id, version, method), and a failed
 * check returns a ready error envelope instead of a call. The two list and version helpers take
 * the call's params by pointer and treat null or a non-object as nothing asked.
 */
#include "mcp/jsonrpc_envelope.hpp"

namespace kelvanor {

json jsonrpc_result_envelope(const json& id, json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json jsonrpc_error_envelope(const json& id, std::int64_t code, std::string_view message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

json jsonrpc_outcome_envelope(const json& id, McpOutcome outcome) {
    if (auto* error = std::get_if<JsonRpcError>(&outcome))
        return jsonrpc_error_envelope(id, error->code, error->message);
    return jsonrpc_result_envelope(id, std::move(std::get<json>(outcome)));
}

std::variant<JsonRpcCall, json> read_jsonrpc_call(std::string_view body) {
    auto parsed = parse_json_strict(body);
    if (!parsed)
        return jsonrpc_error_envelope(nullptr, -32700, "JSON-RPC parse error");
    json& message = *parsed;
    if (!message.is_object())
        return jsonrpc_error_envelope(nullptr, -32600, "Invalid JSON-RPC request");
    JsonRpcCall call;
    const auto id = message.find("id");
    const bool has_id = id != message.end();
    if (has_id) {
        // A string, an integer or null, as the protocol defines ids. A float
        // (an integer beyond 64 bits included) would come back changed.
        if (!id->is_string() && !id->is_number_integer() && !id->is_null())
            return jsonrpc_error_envelope(nullptr, -32600, "Invalid JSON-RPC request");
        // Taken before the version and method checks so that their error envelopes can echo it;
        // without an id, call.id stays null.
        call.id = std::move(*id);
    }
    const auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0")
        return jsonrpc_error_envelope(call.id, -32600, "JSON-RPC 2.0 required");
    const auto method = message.find("method");
    // Exactly one of result and error makes a response. With both or neither the message falls
    // through and is refused for its missing method.
    if (method == message.end() && has_id &&
        message.contains("result") != message.contains("error")) {
        call.kind = JsonRpcKind::response;
        return call;
    }
    if (method == message.end() || !method->is_string())
        return jsonrpc_error_envelope(call.id, -32600, "JSON-RPC method required");
    call.kind = has_id ? JsonRpcKind::request : JsonRpcKind::notification;
    call.method = std::move(method->get_ref<std::string&>());
    // Params are kept whatever their type, so a consumer must test is_object() before looking up a
    // member.
    if (auto params = message.find("params"); params != message.end())
        call.params = std::move(*params);
    return call;
}

bool is_known_mcp_protocol_version(std::string_view version) {
    return version == kMcpProtocolVersion || version == "2025-06-18" || version == "2025-03-26";
}

std::string agreed_mcp_protocol_version(const json* params) {
    if (params && params->is_object()) {
        auto it = params->find("protocolVersion");
        if (it != params->end() && it->is_string()) {
            const auto& asked = it->get_ref<const std::string&>();
            if (is_known_mcp_protocol_version(asked))
                return asked;
        }
    }
    return std::string(kMcpProtocolVersion);
}

McpOutcome mcp_list_result(const json* params, std::string_view member, json items) {
    if (params && params->is_object()) {
        auto cursor = params->find("cursor");
        // An explicit null cursor counts as none, so {"cursor": null} gets the list and {"cursor":
        // ""} gets -32602.
        if (cursor != params->end() && !cursor->is_null())
            return JsonRpcError{-32602, "Invalid cursor"};
    }
    return json{{member, std::move(items)}};
}

} // namespace kelvanor
