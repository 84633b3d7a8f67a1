#pragma once
// The life of one loopback MCP server session, shared by both servers: a
// server thread that confirms before it serves, and the loop that serves one
// request at a time until the session is stopped or its time is up.
#include "mcp/loopback_http.hpp"
#include "mcp/loopback_listener.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvanor {

// The raw answer to the `count`-th request of the session (counting from 1).
using LoopbackAnswer = std::function<std::string(const IncomingRequest&, std::uint64_t count)>;

// Serves until `stop_requested` is set or `clock` reaches `expires_at_ms`,
// looking at both before every wait of at most 50 ms, so either ends an idle
// session promptly.
void serve_loopback_session(LoopbackListener& listener, const std::atomic<bool>& stop_requested,
                            std::uint64_t expires_at_ms,
                            const std::function<std::uint64_t()>& clock,
                            const LoopbackAnswer& answer);

// Runs `serve` on a detached thread that sets `running` and confirms before
// it serves, and clears `running` when `serve` returns. True once the thread
// has confirmed within one second; false when it could not be created or did
// not confirm in time (the caller then sets the session's stop flag).
bool start_confirmed_server_thread(const std::shared_ptr<std::atomic<bool>>& running,
                                   std::function<void()> serve);

} // namespace kelvanor
