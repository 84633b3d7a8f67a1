#pragma once
// Two connected stream sockets joined into one pipe: what either sends, the
// other receives, unread and unchanged. Both the program's egress proxy and
// the bridge inside the agent's sandbox carry their tunnels through it; the
// bridge is a program of its own that links nothing, so this file depends on
// the system and the standard library alone.
#include <chrono>
#include <string_view>

namespace kelvanor {

enum class RelayEnd {
    closed,  // both sides ended their sending and everything sent arrived
    idle,    // nothing moved for the idle time
    stopped, // `stop` became readable
    failed,  // a socket error
};

// Carries bytes between `a` and `b` until one of the ends above; `a_to_b`
// goes to `b` first and `b_to_a` to `a` (what either sent with its request
// or answer, read before the relay).
// One side's end of sending is handed on to the other as its own, so a
// request-then-answer exchange over a half-closed connection still ends.
// `stop` may be -1. The sockets are made non-blocking and stay open.
RelayEnd relay_bytes(int a, int b, int stop, std::chrono::milliseconds idle,
                     std::string_view a_to_b = {}, std::string_view b_to_a = {});

} // namespace kelvanor
