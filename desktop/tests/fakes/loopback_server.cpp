/*
 * Runs an httplib server on its own thread, from start() until the destructor stops and joins it.
 * Handlers sleep in wait_or_stop(), which the destructor wakes first.
 */
#include "fakes/loopback_server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvanor::test {

int unused_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // Port 0 in the zeroed address let the system choose; getsockname() wrote the choice back in
    // network byte order.
    return ntohs(address.sin_port);
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(std::unique_ptr<httplib::Server> server)
    : server_(std::move(server)) {}

void LoopbackServer::start(const std::string& address) {
    // Stored before the thread exists, so handlers can read port() without a lock.
    port_ = server_->bind_to_any_port(address);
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
        // Set under the mutex so that a handler between its check and its sleep cannot miss the
        // wake-up, which would hold up the join.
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
    // The predicate ignores spurious wake-ups and returns at once when the stop came first.
    stop_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

} // namespace kelvanor::test
