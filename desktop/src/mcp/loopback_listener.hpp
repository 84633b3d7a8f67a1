#pragma once
// The small blocking HTTP/1.1 server under both loopback MCP servers: one
// listening socket on 127.0.0.1 at a port the system picks, and connections
// each read with its own deadlines, answered once and closed.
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

class LoopbackConnection {
  public:
    LoopbackConnection(int fd, std::optional<std::string> peer, ListenerLimits limits);
    ~LoopbackConnection(); // closes, letting a client still sending read the answer first
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    // Reads and parses the request head; false when it is malformed, too
    // large or late (the connection is then only closed).
    bool read_head();
    // The request for the bounded read; its body reader reads from this
    // connection, which must outlive it.
    IncomingRequest request();
    // Writes the status line with the standard reason phrase, the reply's
    // headers, its own Content-Length, Connection, Date and Server lines, and
    // the body. A peer that went away is ignored.
    void respond(const RawReply& reply);

  private:
    std::optional<std::string> read_body(std::size_t max);
    bool send_all(std::string_view bytes, std::chrono::steady_clock::time_point deadline);

    int fd_;
    std::optional<std::string> peer_;
    ListenerLimits limits_;
    std::string buffer_; // bytes received after the head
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
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return port_; }

    // Waits at most `wait` for a connection: nullptr when none came, the
    // system error when accepting failed.
    IoResult<std::unique_ptr<LoopbackConnection>> accept(std::chrono::milliseconds wait);

  private:
    LoopbackListener(int fd, std::uint16_t port, ListenerLimits limits)
        : fd_(fd), port_(port), limits_(limits) {}
    int fd_;
    std::uint16_t port_;
    ListenerLimits limits_;
};

} // namespace kelvanor
