/*
 * Answers a bridge session's requests from documents frozen beforehand. serve_capability_bridge
 * runs the loop and hands each request to answer_bridge_request, which supplies the MCP, health
 * and document routes and leaves the choice among them to answer_guarded_request. MCP bodies go
 * through handle_bridge_jsonrpc to the method dispatcher. The replies built here share the options
 * from bridge_guard_options.
 */
#include "mcp/bridge_server.hpp"

#include "mcp/bridge_methods.hpp"
#include "mcp/jsonrpc_envelope.hpp"
#include "mcp/loopback_session.hpp"

namespace kelvanor {
namespace {

// Returns a pointer into the items, not a copy, so it is valid only as long as they are. Null
// means that no document has exactly this path.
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

// Built once on first use and then shared by reference, so nothing specific to a session or client
// belongs in it.
const LoopbackGuardOptions& bridge_guard_options() {
    static const LoopbackGuardOptions options = [] {
        LoopbackGuardOptions o;
        // A constant, because the options are shared: it does not follow the version that
        // initialize agreed on with a client.
        o.response.protocol_version = std::string(kBridgeProtocolVersion);
        o.response.allow_methods = "GET, POST, OPTIONS";
        o.response.allow_headers =
            "Authorization, Content-Type, Accept, MCP-Protocol-Version, MCP-Session-Id";
        o.response.allow_private_network = true;
        o.realm = "Kelvanor Local Capability Bridge";
        o.request_limit = kBridgeSessionRequestLimit;
        o.body_limit = kLoopbackBodyLimit;
        o.echo_origin = true;
        o.read_only = true;
        return o;
    }();
    return options;
}

std::string bridge_json_reply(std::uint16_t status, std::string_view reason, const json& body,
                              const std::optional<std::string>& origin, bool challenge) {
    return loopback_json_reply(bridge_guard_options(), status, reason, body, origin, challenge);
}

// Takes a body that is already text, so the frozen documents and the empty 202 body skip JSON
// serialisation.
std::string bridge_document_reply(std::uint16_t status, std::string_view reason,
                                  std::string_view body, const std::optional<std::string>& origin) {
    return build_raw_response(status, reason, body,
                              loopback_response_options(bridge_guard_options(), origin, false));
}

// JSON-RPC errors travel inside an HTTP 200 reply, so a client must read the envelope to tell
// failure from success.
std::string handle_bridge_jsonrpc(std::string_view body, const json& snapshot,
                                  std::uint64_t expires_at_ms,
                                  const std::optional<std::string>& origin) {
    const auto answer = [&origin](const json& envelope) {
        return bridge_json_reply(200, "OK", envelope, origin, false);
    };
    auto read = read_jsonrpc_call(body);
    // A body that cannot be read as a call comes back as a finished envelope, which is sent
    // unchanged.
    if (auto* refused = std::get_if<json>(&read))
        return answer(*refused);
    const JsonRpcCall& call = std::get<JsonRpcCall>(read);
    // Anything that is not a request gets an empty 202 and is never dispatched, so a tools/call
    // sent as a notification runs nothing.
    if (call.kind != JsonRpcKind::request)
        return bridge_document_reply(202, "Accepted", "", origin);
    return answer(jsonrpc_outcome_envelope(
        call.id,
        dispatch_bridge_mcp_method(call.method, call.params_or_null(), snapshot, expires_at_ms)));
}

// The routes capture the session by reference and are rebuilt for each request. session.items must
// be set, as it is dereferenced without a check.
std::string answer_bridge_request(const BridgeSession& session, LoopbackSessionCounters& counters,
                                  const IncomingRequest& incoming) {
    LoopbackRoutes routes;
    routes.mcp = [&session](const LoopbackRequest& request,
                            const std::optional<std::string>& origin) {
        return handle_bridge_jsonrpc(request.body, session.items->snapshot, session.expires_at_ms,
                                     origin);
    };
    routes.health = [&session] {
        return json{{"schema", "kelvanor.local_capability_bridge_health.v1"},
                    {"status", "ready"},
                    {"read_only", true},
                    {"bind", "127.0.0.1"},
                    {"expires_at_ms", session.expires_at_ms}};
    };
    routes.document =
        [&session](std::string_view path,
                   const std::optional<std::string>& origin) -> std::optional<std::string> {
        if (const std::string* document = frozen_document(*session.items, path))
            return bridge_document_reply(200, "OK", *document, origin);
        // Tells the caller that the path names no frozen document; no reply is built here for that
        // case.
        return std::nullopt;
    };
    return answer_guarded_request(bridge_guard_options(), session.token, counters, routes,
                                  incoming);
}

void serve_capability_bridge(BlockingPool& pool, LoopbackListener& listener,
                             const BridgeSession& session, const std::atomic<bool>& stop_requested,
                             const std::function<std::uint64_t()>& clock) {
    // One set of counters for the whole session. Created inside the handler, it would start afresh
    // with every request. The handler holds it by reference, so it must not be called after this
    // function returns.
    LoopbackSessionCounters counters;
    serve_loopback_session(pool, listener, stop_requested, session.expires_at_ms, clock,
                           [&session, &counters](const IncomingRequest& incoming) {
                               return answer_bridge_request(session, counters, incoming);
                           });
}

} // namespace kelvanor
