#pragma once
// One capability bridge session's routes behind the shared loopback guard:
// the guard's options (origin echoed, read-only other paths), the JSON-RPC
// dispatch on POST "/mcp", the health read and the four frozen documents.
#include "mcp/bridge_snapshot.hpp"
#include "mcp/loopback_http.hpp"
#include "mcp/loopback_listener.hpp"
#include "platform/runtime.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kelvanor {

inline constexpr std::uint64_t kBridgeSessionRequestLimit = 240;
inline constexpr std::size_t kLoopbackBodyLimit = 65536;

struct BridgeSession {
    std::string token;
    std::shared_ptr<const FrozenBridgeItems> items;
    std::uint64_t expires_at_ms = 0;
};

// The bridge's guard: loopback origins echoed with the private-network grant,
// OPTIONS answered as a preflight, paths other than "/mcp" read-only.
const LoopbackGuardOptions& bridge_guard_options();

std::string bridge_json_reply(std::uint16_t status, std::string_view reason, const json& body,
                              const std::optional<std::string>& origin, bool challenge);
std::string bridge_document_reply(std::uint16_t status, std::string_view reason,
                                  std::string_view body, const std::optional<std::string>& origin);

// The raw answer to one POST "/mcp" body.
std::string handle_bridge_jsonrpc(std::string_view body, const json& snapshot,
                                  std::uint64_t expires_at_ms,
                                  const std::optional<std::string>& origin);

// The raw answer to one request of the session whose counts are `counters`.
std::string answer_bridge_request(const BridgeSession& session, LoopbackSessionCounters& counters,
                                  const IncomingRequest& incoming);

// Serves until `stop_requested` is set or the clock reaches the expiry,
// several connections at once, waking every 50 ms to look at both.
void serve_capability_bridge(BlockingPool& pool, LoopbackListener& listener,
                             const BridgeSession& session, const std::atomic<bool>& stop_requested,
                             const std::function<std::uint64_t()>& clock);

} // namespace kelvanor
