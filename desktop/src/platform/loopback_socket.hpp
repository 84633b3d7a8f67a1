#pragma once
// The sockets of the loopback servers: one listening socket on 127.0.0.1 at a
// port the system picks, connections accepted with a wait, and reads and
// writes bounded by a deadline and a size. Every call resumes after an
// interruption and answers the system's error code of its own step.
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

struct ListeningSocket {
    UniqueFd fd;
    std::uint16_t port = 0;
};

// Listens on 127.0.0.1 with a port the system picks; connections beyond
// `backlog` wait in the kernel, not in this process.
IoResult<ListeningSocket> listen_on_loopback(int backlog = 16);

struct AcceptedPeer {
    UniqueFd fd;
    std::optional<std::string> address; // the peer's numeric address, when known
};

// Waits at most `wait` for a connection: nullopt when none came (or the one
// that came gave up before it was taken).
IoResult<std::optional<AcceptedPeer>> accept_peer(const ListeningSocket& listener,
                                                  std::chrono::milliseconds wait);

// Waits at most `wait` until at least one of `sockets` has bytes to read or
// was closed by its peer: the answer marks, in their order, those that have.
// All false when the wait ended first.
IoResult<std::vector<bool>> wait_readable(const std::vector<const UniqueFd*>& sockets,
                                          std::chrono::milliseconds wait);

// Reads what has arrived, at most `size` bytes, waiting until `deadline`:
// 0 when the peer closed, errc::timed_out when the deadline passed first.
IoResult<std::size_t> receive_until(const UniqueFd& socket, char* buffer, std::size_t size,
                                    std::chrono::steady_clock::time_point deadline);

// Sends every byte before `deadline` (errc::timed_out after); a peer that went
// away is an error, never a signal.
IoResult<void> send_until(const UniqueFd& socket, std::string_view bytes,
                          std::chrono::steady_clock::time_point deadline);

// Ends a connection so that an answer just sent reaches a peer that is still
// sending: writes stop, what the peer sends is discarded for at most `linger`
// and `max_discard` bytes, then the socket closes. Closing with unread bytes
// would reset the connection and could destroy the answer first.
void close_after_answer(UniqueFd socket, std::chrono::milliseconds linger, std::size_t max_discard);

} // namespace kelvanor
