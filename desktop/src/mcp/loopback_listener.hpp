#pragma once
// The small HTTP/1.1 server under both loopback MCP servers: one listening
// socket on 127.0.0.1 at a port the system picks, and connections whose heads
// are gathered as their bytes arrive, then each answered once, with its own
// deadlines, and closed.
//
// It is our own rather than a library's because the rules here are narrow and
// a general server fights them: connections wait in the kernel's bounded
// backlog instead of an unbounded in-process queue of accepted sockets (each
// an open descriptor of the whole application), a body is never read without
// a declared length, the interim 100 Continue goes out only after the caller's
// checks accept the declared size, and every method reaches the caller's
// checks instead of a bare library error.
#include "core/result.hpp"
#include "mcp/loopback_http.hpp"
#include "platform/loopback_socket.hpp"
#include "platform/unique_fd.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kelvanor {

struct ListenerLimits {
    std::chrono::milliseconds read_timeout{2000};
    std::chrono::milliseconds write_timeout{2000};
    std::size_t max_head_bytes = 65536;
};

enum class HeadProgress { incomplete, complete, refused };

class LoopbackConnection {
  public:
    // The head must arrive within the read timeout from now.
    LoopbackConnection(AcceptedPeer peer, ListenerLimits limits);
    ~LoopbackConnection(); // closes, letting a client still sending read the answer first
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    const UniqueFd& socket() const { return fd_; }
    std::chrono::steady_clock::time_point head_deadline() const { return head_deadline_; }

    // Takes the bytes that have arrived, waiting for none when some are
    // there: `complete` once the head's blank line came and the head parsed,
    // `refused` when it is malformed, too large or late, or the peer closed
    // (the connection is then only closed).
    HeadProgress take_head_bytes();
    // Reads until the head is complete or refused; false when refused.
    bool read_head();
    // The request for the bounded read; its body reader reads from this
    // connection, which must outlive it.
    IncomingRequest request();
    // Writes the status line with the standard reason phrase, the reply's
    // headers, its own Content-Length, Connection, Date and Server lines, and
    // the body. A peer that went away is ignored.
    void respond(const RawReply& reply);

  private:
    bool parse_head(std::size_t end);
    std::optional<std::string> read_body(std::size_t max);
    bool send_all(std::string_view bytes, std::chrono::steady_clock::time_point deadline);

    UniqueFd fd_;
    std::optional<std::string> peer_;
    ListenerLimits limits_;
    std::chrono::steady_clock::time_point head_deadline_;
    std::string buffer_; // the head's bytes while it arrives, then those after it
    std::string method_;
    std::string target_;
    HeaderList headers_;
    std::uint64_t declared_length_ = 0;
    bool expects_continue_ = false;
    bool length_invalid_ = false;
};

class LoopbackListener {
  public:
    static IoResult<std::unique_ptr<LoopbackListener>> bind(ListenerLimits limits = {});
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return socket_.port; }
    const UniqueFd& socket() const { return socket_.fd; }

    // Waits at most `wait` for a connection: nullptr when none came, the
    // system error when accepting failed.
    IoResult<std::unique_ptr<LoopbackConnection>> accept(std::chrono::milliseconds wait);

  private:
    LoopbackListener(ListeningSocket socket, ListenerLimits limits)
        : socket_(std::move(socket)), limits_(limits) {}
    ListeningSocket socket_;
    ListenerLimits limits_;
};

} // namespace kelvanor
