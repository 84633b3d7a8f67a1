/*
 * Answers HTTP or HTTPS requests from a table of scripts keyed by path. Both constructors end in
 * listen(), whose single handler records the request, looks up its script and sends what the
 * script returns. Tests may add scripts and read the records while it runs, since both sit behind
 * mutex_.
 */
#include "fakes/fake_planka_server.hpp"

#include "fakes/loopback_server.hpp"

#include <httplib.h>
#include <stdexcept>

namespace kelvanor::test {

nlohmann::json planka_board(const std::string& id, const std::string& name,
                            nlohmann::json included) {
    return {{"item", {{"id", id}, {"name", name}, {"projectId", "1"}}},
            {"included", std::move(included)}};
}

FakePlankaServer::FakePlankaServer(const std::string& address) {
    listen(std::make_unique<httplib::Server>(), address);
}

FakePlankaServer::FakePlankaServer(const TestCertificates& certificates) : tls_(true) {
    auto server = std::make_unique<httplib::SSLServer>(certificates.certificate_file.c_str(),
                                                       certificates.key_file.c_str());
    // Not valid when the certificate or key could not be loaded; throwing here stops the test
    // before it tries to connect.
    if (!server->is_valid())
        throw std::runtime_error("fake Planka: TLS server not valid");
    listen(std::move(server), "127.0.0.1");
}

void FakePlankaServer::listen(std::unique_ptr<httplib::Server> server, const std::string& address) {
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        const HubRequest request = hub_request(req);
        Script script;
        {
            // The lock ends before the script runs, so a script may itself call on(), requests()
            // or pause(). Its own request is already recorded by then, and the copied script
            // outlives a replacement.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (const auto found = scripts_.find(request.path); found != scripts_.end())
                script = found->second;
        }
        send_hub_reply(script ? script(request) : hub_reply(404, {}, R"({"code":"E_NOT_FOUND"})"),
                       res);
    };
    // The method plays no part in the lookup: a POST to a scripted path gets the same script as a
    // GET, and only the recorded method tells them apart.
    server->Get(R"(.*)", handler);
    server->Post(R"(.*)", handler);
    server->Put(R"(.*)", handler);
    server->Patch(R"(.*)", handler);
    server->Delete(R"(.*)", handler);
    // Set before start(), because a script calling pause() reaches through server_.
    server_ = std::make_unique<LoopbackServer>(std::move(server));
    server_->start(address);
}

// Defined here, where LoopbackServer is a complete type, as its unique_ptr needs.
FakePlankaServer::~FakePlankaServer() = default;

int FakePlankaServer::port() const {
    return server_->port();
}

std::string FakePlankaServer::origin(const std::string& host) const {
    return std::string(tls_ ? "https" : "http") + "://" + host + ":" + std::to_string(port());
}

void FakePlankaServer::on(const std::string& path, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(script);
}

void FakePlankaServer::serve(const std::string& path, const nlohmann::json& body) {
    // Serialized once, so later changes to the caller's `body` do not reach the replies.
    on(path, [text = body.dump()](const HubRequest&) { return hub_reply(200, {}, text); });
}

std::vector<HubRequest> FakePlankaServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakePlankaServer::pause(std::chrono::milliseconds delay) {
    server_->wait_or_stop(delay);
}

} // namespace kelvanor::test
