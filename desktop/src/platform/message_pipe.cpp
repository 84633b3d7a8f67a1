#include "platform/message_pipe.hpp"

#include "platform/interrupted_call.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace kelvanor {

namespace {

// Milliseconds left for poll, never negative, rounded up so a wait that is
// due in a fraction of a millisecond still waits for it.
int poll_timeout(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

// Waits for `events` on `fd`: true when ready, false at the deadline.
IoResult<bool> wait_ready(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd watched{fd, events, 0};
        int timeout = 0;
        const int rc = retry_interrupted([&] {
            timeout = poll_timeout(deadline);
            return ::poll(&watched, 1, timeout);
        });
        if (rc > 0) {
            return true;
        }
        if (rc < 0) {
            return fail_errno(errno);
        }
        if (timeout == 0) {
            return false;
        }
    }
}

} // namespace

IoResult<PipeEnds> make_pipe_ends(KeptEnd kept) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return fail_errno(errno);
    }
    PipeEnds ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
    const int ours = kept == KeptEnd::read ? fds[0] : fds[1];
    const int flags = ::fcntl(ours, F_GETFL);
    if (flags < 0 || ::fcntl(ours, F_SETFL, flags | O_NONBLOCK) < 0) {
        return fail_errno(errno);
    }
    return ends;
}

IoResult<std::size_t> read_before(const UniqueFd& fd, char* buffer, std::size_t size,
                                  std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const ssize_t n = retry_interrupted([&] { return ::read(fd.get(), buffer, size); });
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return fail_errno(errno);
        }
        if (!TRY(wait_ready(fd.get(), POLLIN, deadline))) {
            return fail_errno(ETIMEDOUT);
        }
    }
}

IoResult<void> write_before(const UniqueFd& fd, std::string_view bytes,
                            std::chrono::steady_clock::time_point deadline) {
    // A write into a pipe nobody reads raises SIGPIPE on this thread: block
    // it while writing and take a pending one back, so it never reaches the
    // process; the write itself then reports EPIPE.
    sigset_t pipe_signal;
    sigset_t previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    IoResult<void> outcome;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = retry_interrupted(
            [&] { return ::write(fd.get(), bytes.data() + written, bytes.size() - written); });
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            outcome = fail_errno(errno);
            break;
        }
        auto ready = wait_ready(fd.get(), POLLOUT, deadline);
        if (!ready || !*ready) {
            outcome = ready ? fail_errno(ETIMEDOUT) : std::unexpected(ready.error());
            break;
        }
    }
    const timespec no_wait{};
    while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0) {
    }
    if (!sigismember(&previous, SIGPIPE)) {
        ::pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    }
    return outcome;
}

} // namespace kelvanor
