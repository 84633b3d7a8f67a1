#include "mcp/loopback_session.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

void serve_connection(LoopbackConnection& connection, const LoopbackAnswer& answer) {
    if (!connection.read_head())
        return;
    connection.respond(parse_raw_response(answer(connection.request())));
}

// The connections in flight: at most `limit`, each on its own thread, all
// finished before the session returns (they use its answer and counters).
class ConnectionSlots {
  public:
    explicit ConnectionSlots(std::size_t limit) : limit_(limit) {}
    ~ConnectionSlots() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return busy_ == 0; });
    }

    bool wait_for_free(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, wait, [this] { return busy_ < limit_; });
    }

    void run(std::unique_ptr<LoopbackConnection> connection, const LoopbackAnswer& answer) {
        {
            std::lock_guard lock(mutex_);
            ++busy_;
        }
        try {
            std::thread([this, &answer, connection = std::move(connection)]() mutable {
                serve_connection(*connection, answer);
                connection.reset();
                release();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: the connection is dropped (its peer sees the
            // close) and the session goes on with the ones in flight.
            std::fputs("kelvanor: loopback connection dropped, no thread available\n", stderr);
            release();
        }
    }

  private:
    void release() {
        std::lock_guard lock(mutex_);
        --busy_;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t busy_ = 0;
    std::size_t limit_;
};

} // namespace

void serve_loopback_session(LoopbackListener& listener, const std::atomic<bool>& stop_requested,
                            std::uint64_t expires_at_ms,
                            const std::function<std::uint64_t()>& clock,
                            const LoopbackAnswer& answer) {
    ConnectionSlots slots(kLoopbackConnectionLimit);
    while (!stop_requested.load()) {
        if (clock() >= expires_at_ms)
            break;
        if (!slots.wait_for_free(50ms))
            continue;
        auto connection = listener.accept(50ms);
        if (!connection) {
            std::this_thread::sleep_for(25ms);
            continue;
        }
        if (*connection)
            slots.run(std::move(*connection), answer);
    }
}

bool start_confirmed_server_thread(const std::shared_ptr<std::atomic<bool>>& running,
                                   std::function<void()> serve) {
    auto confirm = std::make_shared<std::promise<void>>();
    auto confirmation = confirm->get_future();
    try {
        std::thread([running, confirm, serve = std::move(serve)] {
            running->exchange(true);
            confirm->set_value();
            serve();
            running->exchange(false);
        }).detach();
    } catch (const std::system_error&) {
        return false; // no thread: nothing serves, nothing to stop
    }
    return confirmation.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

} // namespace kelvanor
