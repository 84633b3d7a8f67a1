#pragma once
// A Planka server on a loopback address for the board observer's tests and
// benchmark: plain http (on 127.0.0.1, another 127.x address or ::1) or
// HTTPS with a test authority. Each path answers what the test scripts (the
// model hub's replies: honest, lying about its length, chunked, cut, slowed),
// and every request of any method is recorded with its headers, so a test
// sees what reached the server, and that nothing but one GET ever did.
#include "fakes/fake_model_hub.hpp"

#include <nlohmann/json.hpp>

namespace kelvanor::test {

// A board reply as Planka's REST API shapes it: the board as `item`, the
// lists, cards, labels, card labels, task lists and tasks under `included`.
nlohmann::json planka_board(const std::string& id, const std::string& name,
                            nlohmann::json included = nlohmann::json::object());

class FakePlankaServer {
  public:
    using Script = FakeModelHub::Script;

    explicit FakePlankaServer(const std::string& address = "127.0.0.1");
    explicit FakePlankaServer(const TestCertificates& certificates);
    ~FakePlankaServer();
    FakePlankaServer(const FakePlankaServer&) = delete;
    FakePlankaServer& operator=(const FakePlankaServer&) = delete;

    int port() const;
    // "<scheme>://<host>:<port>", the scheme the server speaks.
    std::string origin(const std::string& host) const;
    // Answers `path`; unscripted paths answer 404.
    void on(const std::string& path, Script script);
    // Answers `path` with `body` as JSON, whole.
    void serve(const std::string& path, const nlohmann::json& body);
    std::vector<HubRequest> requests() const;
    // Sleeps for `delay` unless the server stops first (a script's stall).
    void pause(std::chrono::milliseconds delay);

  private:
    void listen(std::unique_ptr<httplib::Server> server, const std::string& address);

    bool tls_ = false;
    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::vector<HubRequest> requests_;
    std::unique_ptr<LoopbackServer> server_; // last: stops before what its handlers read
};

} // namespace kelvanor::test
