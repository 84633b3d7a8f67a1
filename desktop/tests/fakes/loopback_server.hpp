#pragma once
// The part every fake service shares: a cpp-httplib server bound to 127.0.0.1
// on a port the system picks, its listening thread, and delays that stopping
// the fake cuts short so a test never waits for a slow scripted reply.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace kelvanor::test {

// A loopback port nothing listens on (bound once, then released), for tests
// of a refused connection.
int unused_loopback_port();

class LoopbackServer {
  public:
    LoopbackServer();
    // Serves through `server` instead (an httplib::SSLServer, say).
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server);
    ~LoopbackServer(); // stops, cutting scripted delays short
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Register routes here, then call start().
    httplib::Server& routes() { return *server_; }
    // Binds `address` (another loopback address, ::1, or an interface's own
    // address for a test of what must not be reached) and starts listening;
    // throws when no port can be had.
    void start(const std::string& address = "127.0.0.1");
    int port() const { return port_; }
    // Sleeps for `delay` unless the server stops first.
    void wait_or_stop(std::chrono::milliseconds delay);

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex stop_mutex_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
};

} // namespace kelvanor::test
