#include "mcp/loopback_session.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The connections in flight: at most `limit` answered at once on the
// blocking pool, all finished before the session returns (they use its
// answer and counters).
class ConnectionSlots {
  public:
    ConnectionSlots(BlockingPool& pool, std::size_t limit) : pool_(pool), limit_(limit) {}
    ~ConnectionSlots() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return busy_ == 0; });
    }

    bool has_free() {
        std::lock_guard lock(mutex_);
        return busy_ < limit_;
    }

    void run(std::unique_ptr<LoopbackConnection> connection, const LoopbackAnswer& answer) {
        {
            std::lock_guard lock(mutex_);
            ++busy_;
        }
        auto shared = std::shared_ptr<LoopbackConnection>(std::move(connection));
        pool_.submit([this, &answer, shared]() mutable {
            shared->respond(parse_raw_response(answer(shared->request())));
            shared.reset();
            release();
        });
    }

  private:
    void release() {
        std::lock_guard lock(mutex_);
        --busy_;
        changed_.notify_all();
    }

    BlockingPool& pool_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t busy_ = 0;
    std::size_t limit_;
};

// A connection refused before its answer closes off this thread: closing
// lingers while the peer still sends.
void close_elsewhere(BlockingPool& pool, std::unique_ptr<LoopbackConnection> connection) {
    pool.submit([shared = std::shared_ptr<LoopbackConnection>(std::move(connection))] {});
}

} // namespace

void serve_loopback_session(BlockingPool& pool, LoopbackListener& listener,
                            const std::atomic<bool>& stop_requested, std::uint64_t expires_at_ms,
                            const std::function<std::uint64_t()>& clock,
                            const LoopbackAnswer& answer) {
    ConnectionSlots slots(pool, kLoopbackConnectionLimit);
    // Heads still arriving, and complete heads waiting for a free slot: no
    // thread is spent on a connection before its head is there.
    std::vector<std::unique_ptr<LoopbackConnection>> arriving;
    std::deque<std::unique_ptr<LoopbackConnection>> ready;
    while (!stop_requested.load()) {
        if (clock() >= expires_at_ms)
            break;
        while (!ready.empty() && slots.has_free()) {
            slots.run(std::move(ready.front()), answer);
            ready.pop_front();
        }
        const auto now = Clock::now();
        std::erase_if(arriving, [&](std::unique_ptr<LoopbackConnection>& connection) {
            if (connection->head_deadline() > now)
                return false;
            close_elsewhere(pool, std::move(connection));
            return true;
        });

        // The listener is watched only while there is room for another head.
        const bool room = arriving.size() + ready.size() < kLoopbackWaitingHeadLimit;
        std::vector<const UniqueFd*> sockets;
        sockets.reserve(arriving.size() + 1);
        for (const auto& connection : arriving)
            sockets.push_back(&connection->socket());
        if (room)
            sockets.push_back(&listener.socket());
        auto wait = std::chrono::milliseconds(ready.empty() ? 50 : 5);
        for (const auto& connection : arriving)
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                      connection->head_deadline() - now));
        auto readable = wait_readable(sockets, std::max(wait, std::chrono::milliseconds(0)));
        if (!readable) {
            std::this_thread::sleep_for(25ms);
            continue;
        }

        std::vector<std::unique_ptr<LoopbackConnection>> still;
        still.reserve(arriving.size() + 1);
        for (std::size_t i = 0; i < arriving.size(); ++i) {
            if (!(*readable)[i]) {
                still.push_back(std::move(arriving[i]));
                continue;
            }
            switch (arriving[i]->take_head_bytes()) {
            case HeadProgress::incomplete:
                still.push_back(std::move(arriving[i]));
                break;
            case HeadProgress::complete:
                ready.push_back(std::move(arriving[i]));
                break;
            case HeadProgress::refused:
                close_elsewhere(pool, std::move(arriving[i]));
                break;
            }
        }
        arriving = std::move(still);
        if (room && readable->back()) {
            auto connection = listener.accept(1ms);
            if (connection && *connection)
                arriving.push_back(std::move(*connection));
        }
    }
    // Connections not yet being answered close off this thread, so a stop
    // never waits on idle peers.
    for (auto& connection : arriving)
        close_elsewhere(pool, std::move(connection));
    for (auto& connection : ready)
        close_elsewhere(pool, std::move(connection));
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
