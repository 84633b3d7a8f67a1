#pragma once
// A loopback stand-in for the maker's web service: each route answers what
// the test scripted, and every request is kept (method, path, headers, body).
// Bound to 127.0.0.1 on a port the system picks; tests point the service
// address at `base_url()`.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace kelvanor::test {

struct MakerReply {
    int status = 200;
    std::string body = "{}";
    std::string content_type = "application/json";
    // Time before the reply is sent; stopping the fake cuts it short.
    std::chrono::milliseconds delay{0};
};

struct MakerRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;
    std::string body;
};

class FakeMakerService {
  public:
    FakeMakerService();
    ~FakeMakerService();
    FakeMakerService(const FakeMakerService&) = delete;
    FakeMakerService& operator=(const FakeMakerService&) = delete;

    // Scripts the answer of one path (any method); unscripted paths give 404.
    void script(const std::string& path, MakerReply reply);

    int port() const { return port_; }
    std::string base_url() const; // "http://127.0.0.1:<port>"

    std::vector<MakerRequest> requests() const;

  private:
    void wait_or_stop(std::chrono::milliseconds delay);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
    std::map<std::string, MakerReply> replies_;
    std::vector<MakerRequest> requests_;
};

} // namespace kelvanor::test
