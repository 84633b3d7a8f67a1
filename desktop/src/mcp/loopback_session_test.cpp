// The session loop's bounds through real loopback sockets: how many heads it
// holds at once, and what a stop does to connections it has not answered.
#include "mcp/loopback_session.hpp"

#include "mcp/raw_loopback_client_test.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using namespace test;

// Heads may take their time here, so only the session's own rules close them.
constexpr ListenerLimits kPatientLimits{std::chrono::seconds(60), std::chrono::seconds(5), 65536};

// True when the server closed the connection without a byte of answer.
bool closed_without_answer(int fd, std::chrono::milliseconds within) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(within.count())) <= 0)
        return false;
    char byte;
    return ::recv(fd, &byte, 1, 0) == 0;
}

bool silent_for(int fd, std::chrono::milliseconds wait) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(wait.count())) == 0;
}

class LoopbackSession : public ::testing::Test {
  protected:
    void SetUp() override {
        auto bound = LoopbackListener::bind(kPatientLimits);
        ASSERT_TRUE(bound.has_value());
        port_ = (*bound)->port();
        thread_ = std::thread([this, listener = std::move(*bound)] {
            serve_loopback_session(
                pool_, *listener, stop_, 4'000'000'000'000, [] { return 1'000; },
                [this](const IncomingRequest&) { return answer(); });
        });
    }
    void TearDown() override {
        open_gate();
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
        for (int fd : fds_)
            ::close(fd);
    }

    std::string answer() {
        std::unique_lock lock(mutex_);
        ++answered_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return gate_open_; });
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nok";
    }
    void close_gate() {
        std::lock_guard lock(mutex_);
        gate_open_ = false;
    }
    void open_gate() {
        std::lock_guard lock(mutex_);
        gate_open_ = true;
        changed_.notify_all();
    }
    bool wait_answered(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return answered_ >= count; });
    }
    int answered() {
        std::lock_guard lock(mutex_);
        return answered_;
    }

    int open_connection() {
        const int fd = connect_loopback(port_);
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }
    static constexpr std::string_view kRequest = "GET /x HTTP/1.1\r\nHost: h\r\n\r\n";

    std::mutex mutex_;
    std::condition_variable changed_;
    bool gate_open_ = true;
    int answered_ = 0;
    std::atomic<bool> stop_{false};
    std::uint16_t port_ = 0;
    BlockingPool pool_;
    std::thread thread_;
    std::vector<int> fds_;
};

TEST_F(LoopbackSession, HeadsPastTheCapWaitInTheBacklogUntilOneLeaves) {
    std::vector<int> idle;
    for (std::size_t i = 0; i < kLoopbackWaitingHeadLimit; ++i)
        idle.push_back(open_connection());
    const int late = open_connection();
    send_text(late, kRequest);
    // Every held head is still arriving: the late request is not taken.
    EXPECT_TRUE(silent_for(late, 400ms));
    EXPECT_EQ(answered(), 0);

    // One idle peer leaving makes room: the late request is accepted and answered.
    ::shutdown(idle.front(), SHUT_WR);
    const Answer reply = parse_answer(read_text(late));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "ok");
    EXPECT_TRUE(closed_without_answer(idle.front(), 5s));
}

TEST_F(LoopbackSession, StopClosesHeldHeadsWithoutWaitingForAnswersInFlight) {
    close_gate();
    std::vector<int> busy;
    for (std::size_t i = 0; i < kLoopbackConnectionLimit; ++i) {
        busy.push_back(open_connection());
        send_text(busy.back(), kRequest);
    }
    ASSERT_TRUE(wait_answered(static_cast<int>(kLoopbackConnectionLimit)));
    // Complete heads waiting for a slot, and a head still arriving.
    const int waiting_a = open_connection();
    const int waiting_b = open_connection();
    send_text(waiting_a, kRequest);
    send_text(waiting_b, kRequest);
    const int arriving = open_connection();
    send_text(arriving, "GET /x HTTP/1.1\r\n");
    std::this_thread::sleep_for(100ms);

    stop_.store(true);
    // Closed at once, long before their 60 s head deadline and while every
    // slot is still taken.
    for (int fd : {waiting_a, waiting_b, arriving})
        EXPECT_TRUE(closed_without_answer(fd, 5s));
    EXPECT_EQ(answered(), static_cast<int>(kLoopbackConnectionLimit));

    // The answers in flight still go out before the session returns.
    open_gate();
    thread_.join();
    for (int fd : busy)
        EXPECT_EQ(parse_answer(read_text(fd)).status, 200);
}

} // namespace
} // namespace kelvanor
