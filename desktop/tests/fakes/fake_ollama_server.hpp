#pragma once
// A loopback stand-in for the Ollama HTTP API: POST /api/chat and GET /api/ps
// answer what the test scripted, and every chat body is kept byte for byte.
// Bound to 127.0.0.1 on a port the system picks; tests point OLLAMA_HOST (or
// the exchange's address) at `host_port()`.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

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

    int port() const { return port_; }
    std::string host_port() const; // "127.0.0.1:<port>"
    std::string base_url() const;  // "http://127.0.0.1:<port>"

    std::vector<std::string> chat_bodies() const;
    int ps_requests() const;

    // A chat reply with every metric, `content` as the answer.
    static std::string full_reply(const std::string& model, const std::string& content);
    // The running-model list with one entry.
    static std::string ps_with(const std::string& name, unsigned long long size,
                               unsigned long long size_vram);

  private:
    void wait_or_stop(std::chrono::milliseconds delay);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
    FakeReply chat_;
    FakeReply ps_;
    std::vector<std::string> chat_bodies_;
    int ps_requests_ = 0;
};

} // namespace kelvanor::test
