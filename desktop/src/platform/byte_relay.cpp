/*
 * Pumps bytes both ways between two sockets on one thread, with a poll loop over two Direction
 * records. Each direction alternates: it reads only when nothing is pending and then writes until
 * that is gone, so a slow receiver holds back its sender instead of filling memory. An end of
 * sending is passed on by a shutdown after the last pending byte, and the relay is closed once
 * both directions have done so.
 */
#include "platform/byte_relay.hpp"

#include "platform/interrupted_call.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvanor {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// One direction of the pipe: at most one chunk read and not yet written.
struct Direction {
    int from;
    int to;
    std::string pending;
    std::size_t sent = 0;
    bool ended = false; // `from` ended its sending
    bool handed_on = false;

    bool done() const { return handed_on; }
};

// `quiet` means the socket would block; it is no error, but does not restart the idle clock
// either.
enum class Step { moved, quiet, failed };

Step read_into(Direction& d) {
    std::array<char, kChunkBytes> buffer;
    const ssize_t got =
        retry_interrupted([&] { return ::recv(d.from, buffer.data(), buffer.size(), 0); });
    if (got > 0) {
        d.pending.assign(buffer.data(), static_cast<std::size_t>(got));
        d.sent = 0;
        return Step::moved;
    }
    if (got == 0) {
        // The end is only noted here; hand_on_end passes it on at the start of the next round.
        d.ended = true;
        return Step::moved;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK ? Step::quiet : Step::failed;
}

Step write_from(Direction& d) {
    const ssize_t put = retry_interrupted([&] {
        return ::send(d.to, d.pending.data() + d.sent, d.pending.size() - d.sent, MSG_NOSIGNAL);
    });
    if (put >= 0) {
        // A short send leaves the rest pending: after 10,000 of 65,536 bytes, the next call offers
        // the remaining 55,536.
        d.sent += static_cast<std::size_t>(put);
        if (d.sent == d.pending.size()) {
            d.pending.clear();
            d.sent = 0;
        }
        return Step::moved;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK ? Step::quiet : Step::failed;
}

// Once `from` ended and all it sent is written, `to` hears the end too.
void hand_on_end(Direction& d) {
    // Shutting down with bytes still pending would lose them, as nothing can be sent after
    // SHUT_WR.
    if (d.ended && d.pending.empty() && !d.handed_on) {
        ::shutdown(d.to, SHUT_WR);
        d.handed_on = true;
    }
}

void make_non_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

} // namespace

RelayEnd relay_bytes(int a, int b, int stop, std::chrono::milliseconds idle,
                     std::string_view a_to_b, std::string_view b_to_a) {
    make_non_blocking(a);
    make_non_blocking(b);
    // Bytes handed in by the caller start as pending, so they go out before anything is read from
    // that side.
    std::array<Direction, 2> ways = {Direction{a, b, std::string(a_to_b)},
                                     Direction{b, a, std::string(b_to_a)}};
    auto last_moved = std::chrono::steady_clock::now();
    for (;;) {
        // This must precede the poll: a direction that has ended with nothing pending asks for no
        // events, so nothing would wake the loop for it.
        for (Direction& d : ways) {
            hand_on_end(d);
        }
        if (ways[0].done() && ways[1].done()) {
            return RelayEnd::closed;
        }
        // Each socket is read while its direction has room and written while
        // the other direction holds bytes for it.
        std::array<pollfd, 3> wait = {pollfd{a, 0, 0}, pollfd{b, 0, 0}, pollfd{stop, POLLIN, 0}};
        for (std::size_t i = 0; i < 2; ++i) {
            const Direction& d = ways[i];
            if (!d.ended && d.pending.empty()) {
                wait[i].events |= POLLIN;
            }
            if (!d.pending.empty()) {
                // ways[i] reads from wait[i] and writes to wait[1 - i], as the two directions
                // mirror each other.
                wait[1 - i].events |= POLLOUT;
            }
        }
        // Rounding up keeps a remainder of 0.4 ms from becoming 0 and ending the relay early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            idle - (std::chrono::steady_clock::now() - last_moved));
        if (left.count() <= 0) {
            return RelayEnd::idle;
        }
        const int ready = retry_interrupted(
            [&] { return ::poll(wait.data(), wait.size(), static_cast<int>(left.count())); });
        if (ready < 0) {
            return RelayEnd::failed;
        }
        if (ready == 0) {
            continue;
        }
        // poll ignores a negative descriptor, so -1 simply means no stop signal.
        if (stop >= 0 && wait[2].revents != 0) {
            return RelayEnd::stopped;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            Direction& d = ways[i];
            // poll reports POLLERR and POLLHUP unasked; they count as readiness so that recv or
            // send itself returns the error or the end.
            const short from_events = wait[i].revents;
            const short to_events = wait[1 - i].revents;
            Step step = Step::quiet;
            if (!d.pending.empty() && (to_events & (POLLOUT | POLLERR | POLLHUP)) != 0) {
                step = write_from(d);
            } else if (d.pending.empty() && !d.ended &&
                       (from_events & (POLLIN | POLLERR | POLLHUP)) != 0) {
                step = read_into(d);
            }
            if (step == Step::failed) {
                return RelayEnd::failed;
            }
            if (step == Step::moved) {
                // Both directions share this clock, so traffic one way keeps a silent other way
                // open.
                last_moved = std::chrono::steady_clock::now();
            }
        }
    }
}

} // namespace kelvanor
