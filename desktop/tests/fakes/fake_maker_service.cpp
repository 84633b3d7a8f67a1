/*
 * One handler serves four HTTP methods on any path: it records the request, picks the reply, waits
 * if the path is held, then waits out the delay and sends. The mutex guards the scripts, the kept
 * requests and the held paths, which tests change while handlers run.
 */
#include "fakes/fake_maker_service.hpp"

#include <httplib.h>

namespace kelvanor::test {

FakeMakerService::FakeMakerService() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        MakerReply reply{404, "{\"error\":\"not scripted\"}", "application/json", {}, false};
        {
            std::unique_lock lock(mutex_);
            MakerRequest seen{req.method, req.path, {}, req.body};
            for (const auto& [name, value] : req.headers)
                seen.headers.emplace(name, value);
            // Kept before the wait below, so a test can find a held request in requests() and know
            // that it has arrived.
            requests_.push_back(std::move(seen));
            // The reply is copied before the hold, so scripting the path again while a request is
            // held changes later requests but not the waiting one.
            if (auto it = method_replies_.find(req.method + " " + req.path);
                it != method_replies_.end())
                reply = it->second;
            else if (auto by_path = replies_.find(req.path); by_path != replies_.end())
                reply = by_path->second;
            // The wait gives up the mutex while it sleeps, which lets release_held() and other
            // handlers take it. The path is checked again at each wake-up.
            held_cv_.wait(lock, [&] { return !held_.contains(req.path); });
        }
        server_.wait_or_stop(reply.delay);
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name, value);
        if (reply.chunked) {
            res.set_chunked_content_provider(
                reply.content_type, [body = reply.body](std::size_t, httplib::DataSink& sink) {
                    // The whole body is written in a single provider call: 150000 bytes go out as
                    // 65536, 65536 and 18928. A failed write, such as after the client has hung
                    // up, stops it.
                    for (std::size_t at = 0; at < body.size(); at += 65536)
                        if (!sink.write(body.data() + at,
                                        std::min<std::size_t>(65536, body.size() - at)))
                            return false;
                    sink.done();
                    return true;
                });
        } else {
            res.set_content(reply.body, reply.content_type.c_str());
        }
    };
    server_.routes().Get(".*", handler);
    server_.routes().Post(".*", handler);
    server_.routes().Put(".*", handler);
    server_.routes().Delete(".*", handler);
    server_.start();
}

FakeMakerService::~FakeMakerService() {
    release_held(); // a held handler would keep the server from stopping
}

void FakeMakerService::script(const std::string& path, MakerReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

void FakeMakerService::script(const std::string& method, const std::string& path,
                              MakerReply reply) {
    std::lock_guard lock(mutex_);
    method_replies_[method + " " + path] = std::move(reply);
}

void FakeMakerService::hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    held_.insert(path);
}

void FakeMakerService::release_held() {
    {
        std::lock_guard lock(mutex_);
        // Frees the held paths all at once; a path has to be held again to stop later requests.
        held_.clear();
    }
    held_cv_.notify_all();
}

std::string FakeMakerService::base_url() const {
    return "http://127.0.0.1:" + std::to_string(server_.port());
}

std::vector<MakerRequest> FakeMakerService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace kelvanor::test
