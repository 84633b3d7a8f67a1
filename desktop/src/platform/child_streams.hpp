#pragma once
// Moving bytes between us and a child: the readers of its output, the
// writer of its input, and the crew of threads they run on, all watching
// one stop descriptor.
#include "core/program_log.hpp"
#include "core/result.hpp"
#include "platform/interrupted_call.hpp"
#include "platform/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kelvanor {

// Reads a stopped reader still takes from its pipe: what the child wrote
// before it ended is kept, a writer that floods the pipe afterwards is not
// followed forever.
inline constexpr int kReadsAfterStop = 64;

// Reads `fd` until the end of the stream or until `max_bytes` were read,
// handing each chunk to `sink`. Once `stop_fd` is readable the reader takes
// what the pipe already holds and returns, so a process that keeps the write
// end open cannot hold it forever.
template <class Sink>
IoResult<void> pump_pipe(int fd, int stop_fd, std::size_t chunk_bytes, std::size_t max_bytes,
                         Sink&& sink) {
    std::vector<char> buffer(chunk_bytes);
    bool stopping = false;
    int reads_left = kReadsAfterStop;
    std::size_t left = max_bytes;
    for (;;) {
        if (left == 0) {
            return {};
        }
        if (!stopping) {
            pollfd watched[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
            if (retry_interrupted([&] { return ::poll(watched, 2, -1); }) < 0) {
                return fail_errno(errno);
            }
            stopping = (watched[1].revents & POLLIN) != 0;
        }
        const ssize_t n = retry_interrupted(
            [&] { return ::read(fd, buffer.data(), std::min(buffer.size(), left)); });
        if (n > 0) {
            left -= static_cast<std::size_t>(n);
            sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            if (stopping && --reads_left == 0) {
                return {};
            }
        } else if (n == 0) {
            return {};
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (stopping) {
                return {};
            }
        } else {
            return fail_errno(errno);
        }
    }
}

// Writes the caller's input to the child and closes it, so the child sees
// the end. A child that exits or closes its input ends the feed early.
void feed_stdin(int fd, int stop_fd, std::string_view bytes);

// The threads that move bytes for one child. They all watch one stop
// descriptor; destroying the crew stops and joins them, so no thread outlives
// the buffers and handlers it uses.
class PipeCrew {
  public:
    explicit PipeCrew(UniqueFd stop) : stop_(std::move(stop)) { threads_.reserve(3); }
    PipeCrew(const PipeCrew&) = delete;
    PipeCrew& operator=(const PipeCrew&) = delete;
    ~PipeCrew() { settle(std::chrono::steady_clock::now()); }

    static IoResult<std::unique_ptr<PipeCrew>> create() {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0) {
            return fail_errno(errno);
        }
        return std::make_unique<PipeCrew>(UniqueFd(fd));
    }

    int stop_fd() const { return stop_.get(); }

    // An eventfd stays readable once written: every thread sees it.
    void stop() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stop_.get(), &one, sizeof one);
    }

    // Runs `body` on a new thread. An exception it ends with goes no further
    // than the thread. Throws std::system_error when no thread can be made.
    template <class Body> void launch(Body body) {
        {
            std::lock_guard lock(mutex_);
            ++running_;
        }
        try {
            threads_.emplace_back([this, body = std::move(body)]() mutable {
                try {
                    body();
                } catch (...) {
                    // A reader ends on its own; the count below must still
                    // drop so the joins waiting on it return.
                    log_fault("a process stream reader ended with an exception");
                }
                std::lock_guard lock(mutex_);
                --running_;
                finished_.notify_all();
            });
        } catch (...) {
            std::lock_guard lock(mutex_);
            --running_;
            throw;
        }
    }

    // Lets the threads finish on their own until `deadline`, then tells the
    // rest to stop; joins them all.
    void settle(std::chrono::steady_clock::time_point deadline) {
        bool all_done = false;
        {
            std::unique_lock lock(mutex_);
            all_done = finished_.wait_until(lock, deadline, [&] { return running_ == 0; });
        }
        if (!all_done) {
            stop();
        }
        for (auto& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

  private:
    UniqueFd stop_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable finished_;
    int running_ = 0;
};

} // namespace kelvanor
