#include "platform/interrupted_call.hpp"

#include "platform/unique_fd.hpp"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kelvanor {
namespace {

// Each answer is one (return value, errno) the fake call gives in turn.
struct Answer {
    int value;
    int error;
};

TEST(RetryInterrupted, ResumesOnlyAfterAnInterruption) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        int expected;
        int expected_errno;
        std::size_t calls;
    };
    const Case cases[] = {
        {"interrupted twice, then done", {{-1, EINTR}, {-1, EINTR}, {5, 0}}, 5, 0, 3},
        {"another failure is the answer", {{-1, EBADF}, {7, 0}}, -1, EBADF, 1},
        {"interrupted, then another failure", {{-1, EINTR}, {-1, EAGAIN}}, -1, EAGAIN, 2},
        {"zero is an answer, not a failure", {{0, EINTR}}, 0, EINTR, 1},
        {"a negative count other than -1 is an answer", {{-2, EINTR}}, -2, EINTR, 1},
    };
    for (const Case& c : cases) {
        std::size_t calls = 0;
        errno = 0;
        const int answer = retry_interrupted([&] {
            const Answer& next = c.answers[calls++];
            errno = next.error;
            return next.value;
        });
        EXPECT_EQ(answer, c.expected) << c.name;
        EXPECT_EQ(errno, c.expected_errno) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
}

void ignore_signal(int) {}

// A reader blocked on an empty pipe while another thread keeps signalling it
// through a handler installed without SA_RESTART, so the kernel really ends
// the read with EINTR; one byte is written once the signals are sent.
ssize_t read_under_signals(bool through_helper) {
    struct sigaction action {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(SIGUSR1, &action, &previous);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    std::atomic<bool> started = false;
    std::atomic<int> interrupted_reads = 0;
    ssize_t answer = 0;
    std::thread reader([&] {
        char byte = 0;
        started = true;
        if (through_helper) {
            answer = retry_interrupted([&] {
                const ssize_t n = ::read(read_end.get(), &byte, 1);
                if (n < 0 && errno == EINTR)
                    ++interrupted_reads;
                return n;
            });
        } else {
            answer = ::read(read_end.get(), &byte, 1);
            if (answer < 0 && errno == EINTR)
                ++interrupted_reads;
        }
    });
    while (!started)
        std::this_thread::yield();
    // Signals until the read was interrupted at least once (the raw read
    // returns then), and a byte for the helper's resumed read.
    for (int i = 0; i < 2000 && interrupted_reads == 0; ++i) {
        pthread_kill(reader.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(interrupted_reads.load(), 0);
    EXPECT_EQ(::write(write_end.get(), "x", 1), 1);
    reader.join();
    sigaction(SIGUSR1, &previous, nullptr);
    return answer;
}

TEST(RetryInterrupted, ARealReadInterruptedBySignalsStillGetsItsByte) {
    // The control: the same signals end a raw read with nothing.
    EXPECT_EQ(read_under_signals(false), -1);
    EXPECT_EQ(read_under_signals(true), 1);
}

} // namespace
} // namespace kelvanor
