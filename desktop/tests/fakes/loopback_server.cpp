#include "fakes/loopback_server.hpp"

#include <httplib.h>
#include <stdexcept>

namespace kelvanor::test {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

void LoopbackServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("fake service: no loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The port is bound, so connections queue until the loop runs; waiting
    // for it also keeps a quick stop from racing the start.
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(stop_mutex_);
        stopping_ = true;
    }
    stop_cv_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void LoopbackServer::wait_or_stop(std::chrono::milliseconds delay) {
    if (delay.count() <= 0)
        return;
    std::unique_lock lock(stop_mutex_);
    stop_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

} // namespace kelvanor::test
