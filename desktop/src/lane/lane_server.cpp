#include "lane/lane_server.hpp"

#include "lane/lane_tools.hpp"
#include "mcp/loopback_session.hpp"

namespace kelvanor {
namespace {

constexpr std::size_t kLaneBodyLimit = 65536;

constexpr std::string_view kInstructions =
    "Service local separe du MCP read-only. Les outils preparent, lisent ou annulent une demande. "
    "Aucun outil MCP n'approuve ni n'execute une action. Toute execution exige un clic explicite "
    "dans Kelvanor Local Tarvelo, une capacite liee au plan valable deux minutes et une "
    "consommation unique.";

LoopbackResponseOptions lane_options(bool challenge) {
    LoopbackResponseOptions options;
    options.protocol_version = std::string(kMcpProtocolVersion);
    if (challenge)
        options.realm = "kelvanor-local-action";
    options.allow_methods = "POST, GET";
    options.allow_headers = "Authorization, Content-Type, MCP-Protocol-Version";
    options.allow_null_origin = true;
    return options;
}

std::string refusal(std::uint16_t status, std::string_view reason, std::string_view code,
                    bool challenge = false) {
    return lane_json_reply(status, reason, json{{"error", code}}, challenge);
}

McpOutcome dispatch_lane_method(ActionLaneState& state, const JsonRpcCall& call,
                                std::string_view session_id) {
    const std::string& method = call.method;
    if (method == "initialize")
        return lane_initialize_result(call.params_or_null());
    if (method == "ping")
        return json::object();
    if (method == "tools/list")
        return json{{"tools", lane_tool_list()}};
    if (method == "tools/call")
        return call_lane_tool(state, call.params_or_null(), session_id);
    if (method == "resources/list")
        return json{{"resources", json::array()}};
    if (method == "resources/templates/list")
        return json{{"resourceTemplates", json::array()}};
    if (method == "prompts/list")
        return json{{"prompts", json::array()}};
    return JsonRpcError{-32601, "MCP method not found: " + method};
}

} // namespace

std::string lane_json_reply(std::uint16_t status, std::string_view reason, const json& body,
                            bool challenge) {
    return write_json_response(status, reason, body, lane_options(challenge));
}

json lane_initialize_result(const json* params) {
    return {
        {"protocolVersion", agreed_mcp_protocol_version(params)},
        {"capabilities", {{"tools", {{"listChanged", false}}}}},
        {"serverInfo", {{"name", "Kelvanor Local Action Lane"}, {"version", kLaneServerVersion}}},
        {"instructions", kInstructions}};
}

std::string handle_lane_jsonrpc(ActionLaneState& state, std::string_view body,
                                std::string_view session_id) {
    auto read = read_jsonrpc_call(body);
    if (auto* refused = std::get_if<json>(&read))
        return lane_json_reply(200, "OK", *refused);
    const JsonRpcCall& call = std::get<JsonRpcCall>(read);
    // A notification is never run; its answer is the JSON text null.
    if (call.notification)
        return build_raw_response(202, "Accepted", "null", lane_options(false));
    return lane_json_reply(
        200, "OK",
        jsonrpc_outcome_envelope(call.id, dispatch_lane_method(state, call, session_id)));
}

std::string answer_lane_request(ActionLaneState& state, const LaneServerSession& session,
                                const IncomingRequest& incoming, std::uint64_t count) {
    if (!is_loopback_peer(incoming.peer_address))
        return refusal(403, "Forbidden", "loopback_only");
    if (count > kLaneSessionRequestLimit)
        return refusal(429, "Too Many Requests", "session_request_limit");
    auto read = read_bounded_request(incoming, kLaneBodyLimit);
    if (!read)
        return refusal(400, "Bad Request", read.error());
    const LoopbackRequest& request = *read;
    const auto host = request.headers.find("host");
    if (host == request.headers.end() || !is_loopback_host(host->second))
        return refusal(421, "Misdirected Request", "loopback_host_required");
    const auto origin = request.headers.find("origin");
    if (origin != request.headers.end() && !is_loopback_origin(origin->second))
        return refusal(403, "Forbidden", "origin_not_allowed");
    if (request.url.find('?') != std::string::npos)
        return refusal(400, "Bad Request", "query_parameters_forbidden");
    if (request.url == "/mcp") {
        if (request.method != "POST")
            return refusal(405, "Method Not Allowed", "streamable_http_post_required");
        if (!bearer_token_matches(request, session.token))
            return refusal(401, "Unauthorized", "bearer_token_required", true);
        const auto type = content_type_header(request);
        if (!type || !is_json_content_type(*type))
            return refusal(415, "Unsupported Media Type", "application_json_required");
        return handle_lane_jsonrpc(state, request.body, session.session_id);
    }
    if (request.url == "/v1/health" && request.method == "GET")
        return lane_json_reply(200, "OK",
                               json{{"schema", "kelvanor.local_action_lane_health.v0"},
                                    {"status", "ready"},
                                    {"bind", "127.0.0.1"},
                                    {"actions_execute_over_mcp", false},
                                    {"expires_at_ms", session.expires_at_ms}});
    return refusal(404, "Not Found", "endpoint_not_found");
}

void serve_local_action_lane(LoopbackListener& listener, ActionLaneState& state,
                             const LaneServerSession& session, const std::atomic<bool>& stop_flag) {
    serve_loopback_session(
        listener, stop_flag, session.expires_at_ms, [&state] { return state.now(); },
        [&](const IncomingRequest& incoming, std::uint64_t count) {
            return answer_lane_request(state, session, incoming, count);
        });
}

} // namespace kelvanor
