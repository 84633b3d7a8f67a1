#pragma once
// A loopback stand-in for a ComfyUI server: each (method, path) answers the
// replies the test scripted, one per request, the last one again once the
// others are used; every request is kept. Unscripted requests get 404.
#include "fakes/loopback_server.hpp"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::test {

struct ComfyReply {
    // Every member has a default, so a case names only what it changes.
    ComfyReply(int status = 200, std::string body = "{}",
               std::string content_type = "application/json",
               std::chrono::milliseconds delay = std::chrono::milliseconds(0), bool chunked = false,
               std::optional<std::size_t> declared_length = std::nullopt,
               std::vector<std::pair<std::string, std::string>> headers = {})
        : status(status), body(std::move(body)), content_type(std::move(content_type)),
          delay(delay), chunked(chunked), declared_length(declared_length),
          headers(std::move(headers)) {}

    int status;
    std::string body;
    std::string content_type;
    std::chrono::milliseconds delay;            // before the headers; stopping cuts it short
    bool chunked;                               // sent in 4 KiB chunks without a length
    std::optional<std::size_t> declared_length; // a Content-Length other than the body's
    std::vector<std::pair<std::string, std::string>> headers;
};

struct ComfyRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;
    std::string body;
};

class FakeComfyUI {
  public:
    FakeComfyUI();
    ~FakeComfyUI();
    FakeComfyUI(const FakeComfyUI&) = delete;
    FakeComfyUI& operator=(const FakeComfyUI&) = delete;

    void script(const std::string& method, const std::string& path, ComfyReply reply);
    // Replaces what the path answers with this sequence.
    void script_sequence(const std::string& method, const std::string& path,
                         std::vector<ComfyReply> replies);

    int port() const { return server_.port(); }
    std::vector<ComfyRequest> requests() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::deque<ComfyReply>> replies_;
    std::vector<ComfyRequest> requests_;
    LoopbackServer server_; // last: stops before the state its handlers read
};

// A /system_stats body of a detected runtime with one CUDA device.
std::string comfy_system_stats_body();

// A /history/<prompt id> body as ComfyUI writes it for a prompt whose
// execution raised: `completed` false, `status_str` "error", and an
// "execution_error" message whose traceback and exception message carry a
// local path and the prompt's text.
std::string comfy_history_error_body(const std::string& prompt_id, const std::string& node_type,
                                     const std::string& exception_type);

} // namespace kelvanor::test
