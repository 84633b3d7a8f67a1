#include "fakes/fake_ollama_server.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace kelvanor::test {

FakeOllamaServer::FakeOllamaServer() : server_(std::make_unique<httplib::Server>()) {
    chat_.body = full_reply("qwen3:0.6b", "Réponse.");
    ps_.body = R"({"models":[]})";
    server_->Post("/api/chat", [this](const httplib::Request& req, httplib::Response& res) {
        FakeReply reply;
        {
            std::lock_guard lock(mutex_);
            chat_bodies_.push_back(req.body);
            reply = chat_;
        }
        wait_or_stop(reply.delay);
        res.status = reply.status;
        res.set_content(reply.body, reply.content_type);
    });
    server_->Get("/api/ps", [this](const httplib::Request&, httplib::Response& res) {
        FakeReply reply;
        {
            std::lock_guard lock(mutex_);
            ++ps_requests_;
            reply = ps_;
        }
        wait_or_stop(reply.delay);
        res.status = reply.status;
        res.set_content(reply.body, reply.content_type);
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // This cpp-httplib has no readiness wait: the port is already bound, so
    // connections queue until the loop runs; still, wait for it briefly.
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeOllamaServer::~FakeOllamaServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_cv_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void FakeOllamaServer::wait_or_stop(std::chrono::milliseconds delay) {
    if (delay.count() <= 0)
        return;
    std::unique_lock lock(mutex_);
    stop_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

void FakeOllamaServer::set_chat(FakeReply reply) {
    std::lock_guard lock(mutex_);
    chat_ = std::move(reply);
}

void FakeOllamaServer::set_ps(FakeReply reply) {
    std::lock_guard lock(mutex_);
    ps_ = std::move(reply);
}

std::string FakeOllamaServer::host_port() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string FakeOllamaServer::base_url() const {
    return "http://" + host_port();
}

std::vector<std::string> FakeOllamaServer::chat_bodies() const {
    std::lock_guard lock(mutex_);
    return chat_bodies_;
}

int FakeOllamaServer::ps_requests() const {
    std::lock_guard lock(mutex_);
    return ps_requests_;
}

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

} // namespace kelvanor::test
