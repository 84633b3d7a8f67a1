#include "mcp/loopback_session.hpp"

#include <chrono>
#include <future>
#include <system_error>
#include <thread>

namespace kelvanor {

void serve_loopback_session(LoopbackListener& listener, const std::atomic<bool>& stop_requested,
                            std::uint64_t expires_at_ms,
                            const std::function<std::uint64_t()>& clock,
                            const LoopbackAnswer& answer) {
    std::uint64_t count = 0;
    while (!stop_requested.load()) {
        if (clock() >= expires_at_ms)
            break;
        auto connection = listener.accept(std::chrono::milliseconds(50));
        if (!connection) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            continue;
        }
        if (!*connection || !(*connection)->read_head())
            continue;
        ++count;
        const std::string raw = answer((*connection)->request(), count);
        (*connection)->respond(parse_raw_response(raw));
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
