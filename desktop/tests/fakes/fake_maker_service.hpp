#pragma once
// A loopback stand-in for the maker's web service: each route answers what
// the test scripted, and every request is kept (method, path, headers, body).
// Bound to 127.0.0.1 on a port the system picks; tests point the service
// address at `base_url()`.
#include "fakes/loopback_server.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::test {

struct MakerReply {
    int status = 200;
    std::string body = "{}";
    std::string content_type = "application/json";
    // Time before the reply is sent; stopping the fake cuts it short.
    std::chrono::milliseconds delay{0};
    // Sent in chunks without a Content-Length, so the client learns the size
    // only as the body arrives.
    bool chunked = false;
    // Extra reply headers, such as the Location of a redirect.
    std::vector<std::pair<std::string, std::string>> headers{};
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
    // Scripts the answer of one method on one path; it wins over the path's.
    void script(const std::string& method, const std::string& path, MakerReply reply);

    int port() const { return server_.port(); }
    std::string base_url() const; // "http://127.0.0.1:<port>"

    std::vector<MakerRequest> requests() const;

    // Requests to `path` are kept, then wait before their reply until
    // `release_held` or the fake stops, so a test can act while a call is
    // in flight without racing a clock.
    void hold(const std::string& path);
    void release_held();

  private:
    mutable std::mutex mutex_;
    std::map<std::string, MakerReply> replies_;        // by path
    std::map<std::string, MakerReply> method_replies_; // by "METHOD path"
    std::vector<MakerRequest> requests_;
    std::set<std::string> held_;
    std::condition_variable held_cv_;
    LoopbackServer server_; // last: stops before the state its handlers read
};

} // namespace kelvanor::test
