/*
 * Turns requests on the lane's loopback listener into raw HTTP replies. serve_local_action_lane
 * runs the serving loop and hands each request to answer_lane_request, where the shared guard
 * chooses between the health route and the MCP route. The MCP route goes through
 * handle_lane_jsonrpc, which parses the body, dispatches by method name and wraps the outcome. The
 * code here that reaches the shared slot does so inside `state.locked` and compares the session id
 * first, so a server does not touch or report on a session that is not its own.
 */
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

// The server keeps no MCP session, so requests carry the name of the client
// that introduced itself last; an "initialize" without a usable name clears
// it, and that client's requests name no one.
void remember_client_name(ActionLaneState& state, std::string_view session_id, const json* params) {
    // Worked out before the lock is taken, which leaves only a comparison and an assignment inside
    // it.
    const std::string name = lane_client_name(params).value_or("");
    (void)state.locked([&](LaneSlot& slot) -> Result<void> {
        // The slot may be empty or hold another session by now; the name is then dropped and
        // "initialize" is answered all the same.
        if (slot && slot->session_id == session_id)
            slot->mcp_client_name = name;
        return {};
    });
}

McpOutcome dispatch_lane_method(ActionLaneState& state, const JsonRpcCall& call,
                                std::string_view session_id) {
    const std::string& method = call.method;
    if (method == "initialize") {
        remember_client_name(state, session_id, call.params_or_null());
        return lane_initialize_result(call.params_or_null());
    }
    // The lane's only log messages are its closing notices, which it sends
    // whatever level is asked.
    if (method == "ping" || method == "logging/setLevel")
        return json::object();
    const json* params = call.params_or_null();
    if (method == "tools/list")
        return mcp_list_result(params, "tools", lane_tool_list());
    if (method == "tools/call")
        return call_lane_tool(state, params, session_id);
    // Resources, templates and prompts get empty lists, so a client that asks without checking the
    // declared capabilities does not meet an error.
    if (method == "resources/list")
        return mcp_list_result(params, "resources", json::array());
    if (method == "resources/templates/list")
        return mcp_list_result(params, "resourceTemplates", json::array());
    if (method == "prompts/list")
        return mcp_list_result(params, "prompts", json::array());
    // -32601 is JSON-RPC's code for an unknown method. It travels in the envelope under HTTP 200,
    // like the other outcomes of a dispatched call.
    return JsonRpcError{-32601, "MCP method not found: " + method};
}

} // namespace

const LoopbackGuardOptions& lane_guard_options() {
    // Built once, on the first call, which C++ makes thread-safe for a local static; the reference
    // stays valid for later callers.
    static const LoopbackGuardOptions options = [] {
        LoopbackGuardOptions o;
        o.response.protocol_version = std::string(kMcpProtocolVersion);
        o.response.allow_methods = "POST, GET";
        o.response.allow_headers = "Authorization, Content-Type, MCP-Protocol-Version";
        o.response.allow_null_origin = true;
        o.realm = "kelvanor-local-action";
        o.request_limit = kLaneSessionRequestLimit;
        o.body_limit = kLaneBodyLimit;
        return o;
    }();
    return options;
}

std::string lane_json_reply(std::uint16_t status, std::string_view reason, const json& body,
                            bool challenge) {
    return loopback_json_reply(lane_guard_options(), status, reason, body, std::nullopt, challenge);
}

json lane_initialize_result(const json* params) {
    return {
        {"protocolVersion", agreed_mcp_protocol_version(params)},
        {"capabilities", {{"tools", {{"listChanged", false}}}, {"logging", json::object()}}},
        {"serverInfo", {{"name", "Kelvanor Local Action Lane"}, {"version", kLaneServerVersion}}},
        {"instructions", kInstructions}};
}

std::optional<json> lane_closing_notice(ActionLaneState& state, std::string_view session_id) {
    auto notice = state.locked([&](LaneSlot& slot) -> Result<std::optional<json>> {
        // `closed_by_request_id` is what marks a closing lane; close_lane_after_outcome sets it.
        if (!slot || slot->session_id != session_id || !slot->closed_by_request_id)
            return std::optional<json>();
        auto request = find_lane_request(*slot, *slot->closed_by_request_id);
        if (!request)
            return std::optional<json>();
        // The view is copied into json under the lock, so the caller can write it out later
        // without holding anything. `closes_at_ms` reads the session's expiry, which closing has
        // already brought forward.
        json data{{"event", "lane_closing"},
                  {"message", kLaneClosing},
                  {"closes_at_ms", slot->expires_at_ms},
                  {"request", json(build_local_action_request_view(**request))}};
        return std::optional<json>(json{
            {"jsonrpc", "2.0"},
            {"method", "notifications/message"},
            {"params", {{"level", "notice"}, {"logger", "kelvanor_actions"}, {"data", data}}}});
    });
    // A failed lookup counts as no notice, so it cannot cost the client its answer.
    return notice ? *notice : std::nullopt;
}

std::string handle_lane_jsonrpc(ActionLaneState& state, std::string_view body,
                                std::string_view session_id, bool accepts_event_stream) {
    auto read = read_jsonrpc_call(body);
    // A body that cannot be read as a call yields a finished JSON-RPC reply, sent as it is with
    // status 200.
    if (auto* refused = std::get_if<json>(&read))
        return lane_json_reply(200, "OK", *refused);
    const JsonRpcCall& call = std::get<JsonRpcCall>(read);
    // A notification or a response is never run, and 202 carries no body.
    if (call.kind != JsonRpcKind::request)
        return build_raw_response(202, "Accepted", "",
                                  loopback_response_options(lane_guard_options(), {}, false));
    const json answer =
        jsonrpc_outcome_envelope(call.id, dispatch_lane_method(state, call, session_id));
    // Read after the dispatch and under its own lock, so the notice includes what this call
    // changed. Nothing records that it was sent: every later request that accepts a stream gets it
    // again while the lane is closing.
    const std::optional<json> notice =
        accepts_event_stream ? lane_closing_notice(state, session_id) : std::nullopt;
    if (!notice)
        return lane_json_reply(200, "OK", answer);
    LoopbackResponseOptions options = loopback_response_options(lane_guard_options(), {}, false);
    options.content_type = "text/event-stream";
    // A blank line ends each event. dump() without indentation writes no raw line breaks, so each
    // message fits the single "data:" line it is given.
    const std::string stream = "event: message\ndata: " + notice->dump() +
                               "\n\nevent: message\ndata: " + answer.dump() + "\n\n";
    return build_raw_response(200, "OK", stream, options);
}

std::string answer_lane_request(ActionLaneState& state, const LaneServerSession& session,
                                LoopbackSessionCounters& counters,
                                const IncomingRequest& incoming) {
    LoopbackRoutes routes;
    routes.mcp = [&state, &session](const LoopbackRequest& request,
                                    const std::optional<std::string>&) {
        const auto accept = request.headers.find("accept");
        const bool stream = accept != request.headers.end() &&
                            accept->second.find("text/event-stream") != std::string::npos;
        return handle_lane_jsonrpc(state, request.body, session.session_id, stream);
    };
    routes.health = [&session] {
        // The expiry here is the one the server was started with; an earlier closing time is told
        // by the closing notice.
        return json{{"schema", "kelvanor.local_action_lane_health.v0"},
                    {"status", "ready"},
                    {"bind", "127.0.0.1"},
                    {"actions_execute_over_mcp", false},
                    {"expires_at_ms", session.expires_at_ms}};
    };
    return answer_guarded_request(lane_guard_options(), session.token, counters, routes, incoming);
}

void serve_local_action_lane(BlockingPool& pool, LoopbackListener& listener, ActionLaneState& state,
                             const LaneServerSession& session, const std::atomic<bool>& stop_flag) {
    // One set of counters for the whole serving call, so the request limit covers the session and
    // does not restart with each request.
    LoopbackSessionCounters counters;
    // The loop knows one end: a lane closed early reads to it as expired.
    const auto clock = [&state, &session] {
        const std::uint64_t now = state.now();
        // With an expiry of 2'000'000 and an end of 1'120'000, the clock gives the real time up to
        // 1'119'999, then jumps to 2'000'000 and the loop stops. The atomic is loaded on each
        // reading, so an end moved while serving takes effect; without one, the real time is used.
        return session.ends_at_ms && now >= session.ends_at_ms->load() ? session.expires_at_ms
                                                                       : now;
    };
    // The clock and the handler hold references to locals and parameters of this function, so
    // neither may be kept beyond this call.
    serve_loopback_session(pool, listener, stop_flag, session.expires_at_ms, clock,
                           [&](const IncomingRequest& incoming) {
                               return answer_lane_request(state, session, counters, incoming);
                           });
}

} // namespace kelvanor
