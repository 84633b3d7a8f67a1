#include "mcp/bridge_server.hpp"

#include "mcp/bridge_methods.hpp"
#include "mcp/jsonrpc_envelope.hpp"
#include "mcp/loopback_session.hpp"

namespace kelvanor {
namespace {

LoopbackResponseOptions bridge_options(const std::optional<std::string>& origin, bool challenge) {
    LoopbackResponseOptions options;
    options.origin = origin;
    options.protocol_version = std::string(kBridgeProtocolVersion);
    if (challenge)
        options.realm = "Kelvanor Local Capability Bridge";
    options.allow_methods = "GET, POST, OPTIONS";
    options.allow_headers =
        "Authorization, Content-Type, Accept, MCP-Protocol-Version, MCP-Session-Id";
    options.allow_private_network = true;
    return options;
}

std::string refusal(std::uint16_t status, std::string_view reason, std::string_view code,
                    const std::optional<std::string>& origin = std::nullopt,
                    bool challenge = false) {
    return bridge_json_reply(status, reason, json{{"error", code}}, origin, challenge);
}

std::optional<std::string> header(const LoopbackRequest& request, const std::string& name) {
    auto it = request.headers.find(name);
    if (it == request.headers.end())
        return std::nullopt;
    return it->second;
}

const std::string* frozen_document(const FrozenBridgeItems& items, std::string_view path) {
    if (path == "/v1/capabilities")
        return &items.snapshot_text;
    if (path == "/v1/passport")
        return &items.passport_text;
    if (path == "/v1/models")
        return &items.models_text;
    if (path == "/v1/drelmont")
        return &items.handoff_text;
    return nullptr;
}

} // namespace

std::string bridge_json_reply(std::uint16_t status, std::string_view reason, const json& body,
                              const std::optional<std::string>& origin, bool challenge) {
    return write_json_response(status, reason, body, bridge_options(origin, challenge));
}

std::string bridge_document_reply(std::uint16_t status, std::string_view reason,
                                  std::string_view body, const std::optional<std::string>& origin) {
    return build_raw_response(status, reason, body, bridge_options(origin, false));
}

std::string handle_bridge_jsonrpc(std::string_view body, const json& snapshot,
                                  std::uint64_t expires_at_ms,
                                  const std::optional<std::string>& origin) {
    const auto answer = [&origin](const json& envelope) {
        return bridge_json_reply(200, "OK", envelope, origin, false);
    };
    auto read = read_jsonrpc_call(body);
    if (auto* refused = std::get_if<json>(&read))
        return answer(*refused);
    const JsonRpcCall& call = std::get<JsonRpcCall>(read);
    if (call.notification)
        return bridge_document_reply(202, "Accepted", "", origin);
    return answer(jsonrpc_outcome_envelope(
        call.id,
        dispatch_bridge_mcp_method(call.method, call.params_or_null(), snapshot, expires_at_ms)));
}

std::string answer_bridge_request(const BridgeSession& session, const IncomingRequest& incoming,
                                  std::uint64_t count) {
    if (!is_loopback_peer(incoming.peer_address))
        return refusal(403, "Forbidden", "loopback_only");
    if (count > kBridgeSessionRequestLimit)
        return refusal(429, "Too Many Requests", "session_request_limit");
    auto read = read_bounded_request(incoming, kLoopbackBodyLimit);
    if (!read)
        return refusal(400, "Bad Request", read.error());
    const LoopbackRequest& request = *read;
    const auto host = header(request, "host");
    if (!host || !is_loopback_host(*host))
        return refusal(421, "Misdirected Request", "loopback_host_required");
    const auto origin = header(request, "origin");
    if (origin && !is_loopback_origin(*origin))
        return refusal(403, "Forbidden", "origin_not_allowed");
    if (request.url.find('?') != std::string::npos)
        return refusal(400, "Bad Request", "query_parameters_forbidden", origin);
    if (request.method == "OPTIONS")
        return bridge_document_reply(204, "No Content", "", origin);
    if (request.url == "/mcp") {
        if (request.method != "POST")
            return refusal(405, "Method Not Allowed", "streamable_http_post_required", origin);
        if (!bearer_token_matches(request, session.token))
            return refusal(401, "Unauthorized", "bearer_token_required", origin, true);
        const auto type = content_type_header(request);
        if (!type || !is_json_content_type(*type))
            return refusal(415, "Unsupported Media Type", "application_json_required", origin);
        return handle_bridge_jsonrpc(request.body, session.items->snapshot, session.expires_at_ms,
                                     origin);
    }
    if (request.method != "GET")
        return refusal(405, "Method Not Allowed", "read_only_get_required", origin);
    if (request.url == "/v1/health")
        return bridge_json_reply(200, "OK",
                                 json{{"schema", "kelvanor.local_capability_bridge_health.v1"},
                                      {"status", "ready"},
                                      {"read_only", true},
                                      {"bind", "127.0.0.1"},
                                      {"expires_at_ms", session.expires_at_ms}},
                                 origin, false);
    if (!bearer_token_matches(request, session.token))
        return refusal(401, "Unauthorized", "bearer_token_required", origin, true);
    if (const std::string* document = frozen_document(*session.items, request.url))
        return bridge_document_reply(200, "OK", *document, origin);
    return refusal(404, "Not Found", "endpoint_not_found", origin);
}

void serve_capability_bridge(LoopbackListener& listener, const BridgeSession& session,
                             const std::atomic<bool>& stop_requested,
                             const std::function<std::uint64_t()>& clock) {
    serve_loopback_session(listener, stop_requested, session.expires_at_ms, clock,
                           [&session](const IncomingRequest& incoming, std::uint64_t count) {
                               return answer_bridge_request(session, incoming, count);
                           });
}

} // namespace kelvanor
