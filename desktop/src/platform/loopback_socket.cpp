#include "platform/loopback_socket.hpp"

#include "platform/interrupted_call.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvanor {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events`: false when the deadline
// passed first.
IoResult<bool> wait_ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = retry_interrupted([&] {
            const auto still =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            return ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(still.count(), 0)));
        });
        if (ready > 0)
            return true;
        if (ready < 0)
            return fail_errno(errno);
    }
}

std::optional<std::string> numeric_address(const sockaddr_storage& peer) {
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text))
            return std::string(text);
    } else if (peer.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        if (::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text))
            return std::string(text);
    }
    return std::nullopt;
}

} // namespace

IoResult<ListeningSocket> listen_on_loopback(int backlog) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return fail_errno(errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), backlog) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return fail_errno(errno);
    if (address.sin_family != AF_INET)
        return fail_errno(EAFNOSUPPORT);
    return ListeningSocket{std::move(fd), ntohs(address.sin_port)};
}

IoResult<std::optional<AcceptedPeer>> accept_peer(const ListeningSocket& listener,
                                                  std::chrono::milliseconds wait) {
    const bool ready = TRY(wait_ready(listener.fd.get(), POLLIN, Clock::now() + wait));
    if (!ready)
        return std::optional<AcceptedPeer>();
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    UniqueFd fd(retry_interrupted([&] {
        return ::accept4(listener.fd.get(), reinterpret_cast<sockaddr*>(&peer), &size,
                         SOCK_CLOEXEC);
    }));
    if (!fd) {
        if (errno == EAGAIN || errno == ECONNABORTED)
            return std::optional<AcceptedPeer>();
        return fail_errno(errno);
    }
    return std::optional<AcceptedPeer>(AcceptedPeer{std::move(fd), numeric_address(peer)});
}

IoResult<std::vector<bool>> wait_readable(const std::vector<const UniqueFd*>& sockets,
                                          std::chrono::milliseconds wait) {
    std::vector<pollfd> entries;
    entries.reserve(sockets.size());
    for (const UniqueFd* socket : sockets)
        entries.push_back(pollfd{socket->get(), POLLIN, 0});
    const auto deadline = Clock::now() + wait;
    const int ready = retry_interrupted([&] {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        return ::poll(entries.data(), entries.size(),
                      static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    });
    if (ready < 0)
        return fail_errno(errno);
    std::vector<bool> readable(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        readable[i] = (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return readable;
}

IoResult<std::size_t> receive_until(const UniqueFd& socket, char* buffer, std::size_t size,
                                    Clock::time_point deadline) {
    for (;;) {
        if (!TRY(wait_ready(socket.get(), POLLIN, deadline)))
            return fail_io(std::make_error_code(std::errc::timed_out));
        const ssize_t n =
            retry_interrupted([&] { return ::recv(socket.get(), buffer, size, MSG_DONTWAIT); });
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EAGAIN)
            return fail_errno(errno);
    }
}

IoResult<void> send_until(const UniqueFd& socket, std::string_view bytes,
                          Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (!TRY(wait_ready(socket.get(), POLLOUT, deadline)))
            return fail_io(std::make_error_code(std::errc::timed_out));
        const ssize_t n = retry_interrupted([&] {
            return ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        });
        if (n < 0) {
            if (errno == EAGAIN)
                continue;
            return fail_errno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void close_after_answer(UniqueFd socket, std::chrono::milliseconds linger,
                        std::size_t max_discard) {
    ::shutdown(socket.get(), SHUT_WR);
    const auto deadline = Clock::now() + linger;
    char sink[16384];
    for (std::size_t discarded = 0; discarded < max_discard;) {
        auto got = receive_until(socket, sink, sizeof sink, deadline);
        if (!got || *got == 0)
            break;
        discarded += *got;
    }
}

} // namespace kelvanor
