#include "platform/child_streams.hpp"

#include <csignal>
#include <pthread.h>

namespace kelvanor {

// Writes the caller's input to the child and closes it, so the child sees
// the end. A child that exits or closes its input ends the feed early.
void feed_stdin(int fd, int stop_fd, std::string_view bytes) {
    // A write into a pipe nobody reads raises SIGPIPE on this thread: block
    // it here and take it back below, so it never reaches the process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::size_t written = 0;
    while (written < bytes.size()) {
        pollfd watched[2] = {{fd, POLLOUT, 0}, {stop_fd, POLLIN, 0}};
        if (retry_interrupted([&] { return ::poll(watched, 2, -1); }) < 0) {
            break;
        }
        if (watched[1].revents & POLLIN) {
            break;
        }
        const ssize_t n = retry_interrupted(
            [&] { return ::write(fd, bytes.data() + written, bytes.size() - written); });
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            break;
        }
    }
    const timespec no_wait{};
    while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0) {
    }
}

} // namespace kelvanor
