#pragma once
// A model hub over TLS on 127.0.0.1 for the transfer's tests and benchmark.
// Its certificate authority and server certificate are made by the real
// `openssl` command (an IP name for 127.0.0.1 and a DNS name for every host a
// test redirects to); the client trusts the authority through SSL_CERT_FILE.
// Each path answers what the test scripts: an honest file with ranges, a
// redirect, a wrong range, a cut or slow stream. Every request is recorded.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
class Server;
} // namespace httplib

namespace kelvanor::test {

class LoopbackServer;

struct TestCertificates {
    std::filesystem::path ca_file;
    std::filesystem::path certificate_file;
    std::filesystem::path key_file;
};

// A fresh authority and a server certificate for 127.0.0.1 and `dns_names`,
// written into `folder`. Throws when openssl fails.
TestCertificates make_test_certificates(const std::filesystem::path& folder,
                                        const std::vector<std::string>& dns_names);

struct HubRequest {
    std::string method;
    std::string path;
    std::string host;                           // the Host header
    std::map<std::string, std::string> headers; // names lower-cased
    std::optional<std::string> header(const std::string& lower_name) const;
};

struct HubReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers; // Content-Range, Location...
    std::string body;
    // When set, the body is this file's bytes, read as they are sent, so a
    // gigabyte never sits in memory; `body` is then unused.
    std::filesystem::path body_file;
    // Content-Length announced as `body.size()` (or `announced_length`);
    // false sends the body chunked, with no length.
    bool announce_length = true;
    std::optional<std::size_t> announced_length;
    // Closes the connection after this many body bytes.
    std::optional<std::size_t> cut_after;
    std::size_t chunk_bytes = 64 * 1024;
    // Called with the bytes already sent, before each further chunk.
    std::function<void(std::size_t sent)> before_chunk;
};

// A reply of `status` with these headers and body, sent whole.
HubReply hub_reply(int status, std::vector<std::pair<std::string, std::string>> headers = {},
                   std::string body = {});

// The file itself: 200 with the whole body, or an honest 206 for
// "Range: bytes=N-".
HubReply serve_file(const std::string& content, const HubRequest& request);

// The request as a script sees it.
HubRequest hub_request(const httplib::Request& req);
// Answers `res` as `reply` scripts it: whole, with an announced length that
// may lie, chunked, cut, or slowed before each chunk.
void send_hub_reply(HubReply reply, httplib::Response& res);

class FakeModelHub {
  public:
    using Script = std::function<HubReply(const HubRequest&)>;

    explicit FakeModelHub(const TestCertificates& certificates);
    ~FakeModelHub();
    FakeModelHub(const FakeModelHub&) = delete;
    FakeModelHub& operator=(const FakeModelHub&) = delete;

    int port() const;
    // "https://<host>:<port><path>".
    std::string url(const std::string& host, const std::string& path) const;
    // Answers every GET of `path`; may be called while the hub runs.
    void on(const std::string& path, Script script);
    std::vector<HubRequest> requests() const;

  private:
    HubReply reply_for(const HubRequest& request);

    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::vector<HubRequest> requests_;
    std::unique_ptr<LoopbackServer> server_; // last: stops before what its handlers read
};

} // namespace kelvanor::test
