/*
 * Plays the Ollama API from three canned replies, one per endpoint, which the setters may swap
 * while the server runs. A handler takes mutex_ once to note the request and copy its reply, then
 * waits out the delay and answers from that copy with the lock released. The getters return copies
 * under the same mutex, so a test thread can read the records while requests arrive. The static
 * builders produce the JSON bodies, and the constructor uses two of them for its defaults.
 */
#include "fakes/fake_ollama_server.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace kelvanor::test {

FakeOllamaServer::FakeOllamaServer() {
    chat_.body = full_reply("qwen3:0.6b", "Réponse.");
    ps_.body = R"({"models":[]})";
    tags_.body = tags_with({"qwen3:0.6b"});
    // Ollama's Go server writes with Nagle's algorithm off. With it on, the
    // reply's second write on a kept-alive connection waits for the client's
    // delayed acknowledgement (40 ms on Linux), which Ollama never costs.
    server_.routes().set_tcp_nodelay(true);
    server_.routes().Post("/api/chat", [this](const httplib::Request& req, httplib::Response& res) {
        FakeReply reply;
        {
            std::lock_guard lock(mutex_);
            chat_bodies_.push_back(req.body);
            client_ports_.push_back(req.remote_port);
            // A copy, so a set_chat() during the delay changes later requests and not this one.
            reply = chat_;
        }
        // Waits with mutex_ released; holding it would block the getters, the setters and the
        // other handlers for the whole delay.
        server_.wait_or_stop(reply.delay);
        res.status = reply.status;
        res.set_content(reply.body, reply.content_type);
    });
    server_.routes().Get("/api/ps", [this](const httplib::Request& req, httplib::Response& res) {
        FakeReply reply;
        {
            std::lock_guard lock(mutex_);
            ++ps_requests_;
            client_ports_.push_back(req.remote_port);
            // Taken before the delay, so it marks the arrival and not the answer.
            ps_requested_at_ = std::chrono::steady_clock::now();
            reply = ps_;
        }
        server_.wait_or_stop(reply.delay);
        res.status = reply.status;
        res.set_content(reply.body, reply.content_type);
    });
    server_.routes().Get("/api/tags", [this](const httplib::Request& req, httplib::Response& res) {
        FakeReply reply;
        {
            std::lock_guard lock(mutex_);
            ++tags_requests_;
            client_ports_.push_back(req.remote_port);
            reply = tags_;
        }
        server_.wait_or_stop(reply.delay);
        res.status = reply.status;
        res.set_content(reply.body, reply.content_type);
    });
    // Started last, so the routes and default replies are in place before a request can arrive.
    server_.start();
}

FakeOllamaServer::~FakeOllamaServer() = default;

void FakeOllamaServer::set_chat(FakeReply reply) {
    std::lock_guard lock(mutex_);
    chat_ = std::move(reply);
}

void FakeOllamaServer::set_ps(FakeReply reply) {
    std::lock_guard lock(mutex_);
    ps_ = std::move(reply);
}

void FakeOllamaServer::set_tags(FakeReply reply) {
    std::lock_guard lock(mutex_);
    tags_ = std::move(reply);
}

std::string FakeOllamaServer::host_port() const {
    return "127.0.0.1:" + std::to_string(server_.port());
}

std::string FakeOllamaServer::base_url() const {
    return "http://" + host_port();
}

std::optional<std::chrono::steady_clock::time_point> FakeOllamaServer::ps_requested_at() const {
    std::lock_guard lock(mutex_);
    return ps_requested_at_;
}

std::vector<std::string> FakeOllamaServer::chat_bodies() const {
    std::lock_guard lock(mutex_);
    return chat_bodies_;
}

int FakeOllamaServer::ps_requests() const {
    std::lock_guard lock(mutex_);
    return ps_requests_;
}

int FakeOllamaServer::tags_requests() const {
    std::lock_guard lock(mutex_);
    return tags_requests_;
}

std::vector<int> FakeOllamaServer::client_ports() const {
    std::lock_guard lock(mutex_);
    return client_ports_;
}

// Ollama gives durations in nanoseconds, and these add up: 0.7 s load + 0.5 s prompt + 2 s eval =
// 3.2 s total. The rates are round as well: 40 / 0.5 = 80 prompt tokens and 100 / 2 = 50 generated
// tokens per second.
std::string FakeOllamaServer::full_reply(const std::string& model, const std::string& content) {
    return nlohmann::json{
        {"model", model},
        {"created_at", "2026-01-01T00:00:00Z"},
        {"message", {{"role", "assistant"}, {"content", content}}},
        {"done", true},
        {"done_reason", "stop"},
        {"total_duration", 3'200'000'000ULL},
        {"load_duration", 700'000'000ULL},
        {"prompt_eval_count", 40},
        {"prompt_eval_duration", 500'000'000ULL},
        {"eval_count", 100},
        {"eval_duration", 2'000'000'000ULL},
    }
        .dump();
}

std::string FakeOllamaServer::ps_with(const std::string& name, unsigned long long size,
                                      unsigned long long size_vram) {
    return nlohmann::json{
        {"models",
         nlohmann::json::array(
             {{{"name", name}, {"model", name}, {"size", size}, {"size_vram", size_vram}}})}}
        .dump();
}

std::string FakeOllamaServer::tags_with(const std::vector<std::string>& names) {
    // Starts as an array so that an empty `names` gives "models":[]; a default json value would be
    // written as null.
    nlohmann::json models = nlohmann::json::array();
    for (const auto& name : names)
        models.push_back({{"name", name}, {"model", name}, {"size", 522'000'000ULL}});
    return nlohmann::json{{"models", models}}.dump();
}

} // namespace kelvanor::test
