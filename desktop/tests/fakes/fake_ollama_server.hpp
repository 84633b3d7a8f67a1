#pragma once
// A loopback stand-in for the Ollama HTTP API: POST /api/chat, GET /api/ps
// and GET /api/tags answer what the test scripted, and every chat body is kept byte for byte.
// Bound to 127.0.0.1 on a port the system picks; tests point OLLAMA_HOST (or
// the exchange's address) at `host_port()`.
#include "fakes/loopback_server.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::test {

struct FakeReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    // Time before the reply head is sent; a test stop cuts it short.
    std::chrono::milliseconds delay{0};
};

class FakeOllamaServer {
  public:
    FakeOllamaServer();
    ~FakeOllamaServer();
    FakeOllamaServer(const FakeOllamaServer&) = delete;
    FakeOllamaServer& operator=(const FakeOllamaServer&) = delete;

    void set_chat(FakeReply reply);
    void set_ps(FakeReply reply);
    void set_tags(FakeReply reply);

    int port() const { return server_.port(); }
    std::string host_port() const; // "127.0.0.1:<port>"
    std::string base_url() const;  // "http://127.0.0.1:<port>"

    std::vector<std::string> chat_bodies() const;
    int ps_requests() const;
    int tags_requests() const;
    // The client port of every request, chat and list alike, in arrival
    // order: equal ports mean one connection.
    std::vector<int> client_ports() const;
    // When the last running-model list request arrived, if one did.
    std::optional<std::chrono::steady_clock::time_point> ps_requested_at() const;

    // A chat reply with every metric, `content` as the answer.
    static std::string full_reply(const std::string& model, const std::string& content);
    // The running-model list with one entry.
    static std::string ps_with(const std::string& name, unsigned long long size,
                               unsigned long long size_vram);
    // The installed-model inventory listing these names.
    static std::string tags_with(const std::vector<std::string>& names);

  private:
    mutable std::mutex mutex_;
    FakeReply chat_;
    FakeReply ps_;
    FakeReply tags_;
    std::vector<std::string> chat_bodies_;
    int ps_requests_ = 0;
    int tags_requests_ = 0;
    std::vector<int> client_ports_;
    std::optional<std::chrono::steady_clock::time_point> ps_requested_at_;
    LoopbackServer server_; // last: stops before the state its handlers read
};

} // namespace kelvanor::test
