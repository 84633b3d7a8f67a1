#include "fakes/fake_maker_service.hpp"

#include <httplib.h>
#include <stdexcept>

namespace kelvanor::test {

FakeMakerService::FakeMakerService() : server_(std::make_unique<httplib::Server>()) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        MakerReply reply{404, "{\"error\":\"not scripted\"}", "application/json", {}};
        {
            std::lock_guard lock(mutex_);
            MakerRequest seen{req.method, req.path, {}, req.body};
            for (const auto& [name, value] : req.headers)
                seen.headers.emplace(name, value);
            requests_.push_back(std::move(seen));
            if (auto it = replies_.find(req.path); it != replies_.end())
                reply = it->second;
        }
        wait_or_stop(reply.delay);
        res.status = reply.status;
        res.set_content(reply.body, reply.content_type.c_str());
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("fake maker service: no loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The port is bound, so connections queue until the loop runs; waiting
    // for it also keeps a quick stop from racing the start.
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

FakeMakerService::~FakeMakerService() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_cv_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void FakeMakerService::script(const std::string& path, MakerReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

std::string FakeMakerService::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<MakerRequest> FakeMakerService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeMakerService::wait_or_stop(std::chrono::milliseconds delay) {
    if (delay.count() <= 0)
        return;
    std::unique_lock lock(mutex_);
    stop_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

} // namespace kelvanor::test
