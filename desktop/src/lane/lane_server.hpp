#pragma once
// One action lane session's server: the shared loopback guard with the
// lane's own limit and headers, its two routes, POST "/mcp" with the token
// and GET "/v1/health" without, and the JSON-RPC dispatch to the lane's tools.
#include "lane/lane_state.hpp"
#include "mcp/jsonrpc_envelope.hpp"
#include "mcp/loopback_http.hpp"
#include "mcp/loopback_listener.hpp"
#include "platform/runtime.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::uint64_t kLaneSessionRequestLimit = 360;

// What the server thread alone knows: the token never reaches the state.
struct LaneServerSession {
    std::string token;
    std::string session_id;
    std::uint64_t expires_at_ms = 0;
    // The session's own end, brought forward when an action closes it;
    // the expiry alone when absent.
    std::shared_ptr<std::atomic<std::uint64_t>> ends_at_ms;
};

// The lane's guard: no origin is ever echoed and no preflight answered; only
// "/mcp" and the health read exist.
const LoopbackGuardOptions& lane_guard_options();

// Every lane answer: "Access-Control-Allow-Origin: null" (never an echoed
// origin; a request whose Origin is "null" is refused before any route), the
// protocol header always "2025-11-25", the Bearer challenge when asked.
std::string lane_json_reply(std::uint16_t status, std::string_view reason, const json& body,
                            bool challenge = false);

json lane_initialize_result(const json* params);

// The raw answer to one POST "/mcp" body. Once an action has closed the
// lane, a client that takes an event stream gets the closing notice as a
// log message before the answer, in one stream that ends with it.
std::string handle_lane_jsonrpc(ActionLaneState& state, std::string_view body,
                                std::string_view session_id, bool accepts_event_stream = false);

// The "notifications/message" that tells the client the lane closes, with
// the final view of the request whose action closed it; nothing while the
// lane of `session_id` is open.
std::optional<json> lane_closing_notice(ActionLaneState& state, std::string_view session_id);

// The raw answer to one request of the session whose counts are `counters`.
std::string answer_lane_request(ActionLaneState& state, const LaneServerSession& session,
                                LoopbackSessionCounters& counters, const IncomingRequest& incoming);

// Serves until `stop_flag` is set or the state's clock reaches the expiry.
void serve_local_action_lane(BlockingPool& pool, LoopbackListener& listener, ActionLaneState& state,
                             const LaneServerSession& session, const std::atomic<bool>& stop_flag);

} // namespace kelvanor
