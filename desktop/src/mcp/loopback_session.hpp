#pragma once
// The life of one loopback MCP server session, shared by both servers: a
// server thread that confirms before it serves, and the loop that accepts
// connections and serves a bounded number of them at once until the session
// is stopped or its time is up.
#include "mcp/loopback_http.hpp"
#include "mcp/loopback_listener.hpp"
#include "platform/runtime.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvanor {

// Connections answered at once. A connection takes a slot only once its
// head has arrived (heads are gathered by the session's own thread, each
// within its read deadline), so idle or slow peers hold no slot; the body
// and the answer have their own deadlines. Past the bound, complete heads
// wait their turn.
inline constexpr std::size_t kLoopbackConnectionLimit = 32;

// Connections whose heads are arriving or waiting for a slot, held by the
// session's thread. Past this many, newcomers wait in the listener's backlog.
inline constexpr std::size_t kLoopbackWaitingHeadLimit = 64;

// The raw answer to one request; called from several connections at once.
using LoopbackAnswer = std::function<std::string(const IncomingRequest&)>;

// Serves until `stop_requested` is set or `clock` reaches `expires_at_ms`,
// looking at both before every wait of at most 50 ms, so either ends an idle
// session promptly. Returns once every connection it took is answered or
// dropped.
// The connections are answered, and closed, on `pool`.
void serve_loopback_session(BlockingPool& pool, LoopbackListener& listener,
                            const std::atomic<bool>& stop_requested, std::uint64_t expires_at_ms,
                            const std::function<std::uint64_t()>& clock,
                            const LoopbackAnswer& answer);

// Runs `serve` on a detached thread that sets `running` and confirms before
// it serves, and clears `running` when `serve` returns. True once the thread
// has confirmed within one second; false when it could not be created or did
// not confirm in time (the caller then sets the session's stop flag).
bool start_confirmed_server_thread(const std::shared_ptr<std::atomic<bool>>& running,
                                   std::function<void()> serve);

} // namespace kelvanor
