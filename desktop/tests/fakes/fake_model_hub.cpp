/*
 * Runs an HTTPS server whose replies come from per-path scripts, and makes the certificates it
 * needs with the openssl command. A request is turned into a HubRequest, recorded, and passed to
 * the script of its path; the HubReply that comes back is sent by send_hub_reply, which can also
 * cut the body short, announce another length or send it in chunks. Certificates have to exist
 * before the hub is constructed.
 */
#include "fakes/fake_model_hub.hpp"

#include "fakes/loopback_server.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <httplib.h>
#include <stdexcept>
#include <unistd.h>

namespace kelvanor::test {
namespace {

namespace fs = std::filesystem;

// For the shell command lines below: the quotes keep a path with spaces in one piece.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

void openssl(const std::string& arguments) {
    const std::string command = "openssl " + arguments + " >/dev/null 2>&1";
    // The command's own output is discarded, so the arguments in the exception are what tells
    // which step failed.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("fake model hub: openssl failed: " + arguments);
}

// Where a reply's bytes come from: its string, or a file read in place.
class BodySource {
  public:
    // Keeps a reference to the reply, which therefore has to outlive this object. The size is read
    // once here, so a body file must not change while it is being sent.
    explicit BodySource(const HubReply& reply) : reply_(reply) {
        if (!reply.body_file.empty()) {
            fd_ = ::open(reply.body_file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0)
                throw std::runtime_error("fake model hub: body file unreadable");
            size_ = static_cast<std::size_t>(std::filesystem::file_size(reply.body_file));
        } else {
            size_ = reply.body.size();
        }
    }
    ~BodySource() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BodySource(const BodySource&) = delete;
    BodySource& operator=(const BodySource&) = delete;

    std::size_t size() const { return size_; }
    bool write(std::size_t offset, std::size_t n, httplib::DataSink& sink) {
        if (fd_ < 0)
            return sink.write(reply_.body.data() + offset, n);
        buffer_.resize(n);
        // Reads at an explicit offset, so a large file is never loaded whole. A short read counts
        // as a failure, and the false returned ends the transfer.
        const ssize_t got = ::pread(fd_, buffer_.data(), n, static_cast<off_t>(offset));
        return got == static_cast<ssize_t>(n) && sink.write(buffer_.data(), n);
    }

  private:
    const HubReply& reply_;
    int fd_ = -1;
    std::size_t size_ = 0;
    std::string buffer_;
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return text;
}

} // namespace

// Works in three steps that depend on each other: a self-signed CA with its key, a server key with
// a signing request, and the server certificate signed by that CA. A client has to trust ca_file
// to accept the server.
TestCertificates make_test_certificates(const fs::path& folder,
                                        const std::vector<std::string>& dns_names) {
    fs::create_directories(folder);
    TestCertificates out{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
    const fs::path ca_key = folder / "ca.key";
    const fs::path request = folder / "server.csr";
    const fs::path extensions = folder / "server.ext";
    std::string names = "IP:127.0.0.1";
    for (const auto& name : dns_names)
        names += ",DNS:" + name;
    std::ofstream(extensions) << "subjectAltName=" << names
                              << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    openssl("req -x509 " + key + "-keyout " + quoted(ca_key) + " -out " + quoted(out.ca_file) +
            " -days 2 -subj '/CN=Kelvanor Test Hub CA'" +
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
    openssl("req " + key + "-keyout " + quoted(out.key_file) + " -out " + quoted(request) +
            " -subj '/CN=127.0.0.1'");
    // The extensions are given at signing because openssl x509 doesn't take them from the request
    // by default.
    openssl("x509 -req -in " + quoted(request) + " -CA " + quoted(out.ca_file) + " -CAkey " +
            quoted(ca_key) + " -CAcreateserial -out " + quoted(out.certificate_file) +
            " -days 2 -extfile " + quoted(extensions));
    return out;
}

HubRequest hub_request(const httplib::Request& req) {
    HubRequest request;
    request.method = req.method;
    request.path = req.path;
    request.host = req.get_header_value("Host");
    // Names are stored in lower case because HubRequest::header looks them up as given, while HTTP
    // header names ignore case.
    for (const auto& [name, value] : req.headers)
        request.headers.emplace(lower(name), value);
    return request;
}

std::optional<std::string> HubRequest::header(const std::string& lower_name) const {
    const auto found = headers.find(lower_name);
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

HubReply hub_reply(int status, std::vector<std::pair<std::string, std::string>> headers,
                   std::string body) {
    HubReply reply;
    reply.status = status;
    reply.headers = std::move(headers);
    reply.body = std::move(body);
    return reply;
}

HubReply serve_file(const std::string& content, const HubRequest& request) {
    HubReply reply;
    const auto range = request.header("range");
    std::size_t start = 0;
    // For "bytes=3-" the substring has length 8 - 7 = 1 and gives "3". A range of another form,
    // such as "bytes=0-4", leaves start at 0, so the whole content is sent as a 206.
    if (range && range->starts_with("bytes=") && range->ends_with("-"))
        start = std::stoull(range->substr(6, range->size() - 7));
    if (!range) {
        reply.body = content;
        return reply;
    }
    if (start >= content.size()) {
        reply.status = 416;
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(content.size()));
        return reply;
    }
    // Ten bytes of content and start 3 give "bytes 3-9/10" and the last seven bytes.
    reply.status = 206;
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                    std::to_string(content.size() - 1) + "/" +
                                                    std::to_string(content.size()));
    reply.body = content.substr(start);
    return reply;
}

void send_hub_reply(HubReply scripted, httplib::Response& res) {
    // The providers run after this function has returned, so they share ownership of the reply.
    // `source` refers to the same object, which is why `send` captures both.
    auto reply = std::make_shared<HubReply>(std::move(scripted));
    res.status = reply->status;
    for (const auto& [name, value] : reply->headers)
        res.set_header(name, value);
    auto source = std::make_shared<BodySource>(*reply);
    // A cut beyond the end is clipped to the size: for 10 bytes, cut_after 4 gives a limit of 4
    // and cut_after 50 a limit of 10.
    const std::size_t limit = std::min(reply->cut_after.value_or(source->size()), source->size());
    // An ordinary reply with its body in memory needs no provider; one that asks for a cut, a
    // callback, another length or a file goes through `send`.
    const bool plain = !reply->cut_after && !reply->before_chunk && reply->announce_length &&
                       !reply->announced_length && reply->body_file.empty();
    if (plain) {
        res.set_content(reply->body, "application/octet-stream");
        return;
    }
    // One chunk from `offset`; false (a cut) closes the connection.
    auto send = [reply, source, limit](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= limit)
            return false;
        if (reply->before_chunk)
            reply->before_chunk(offset);
        return source->write(offset, std::min(reply->chunk_bytes, limit - offset), sink);
    };
    if (reply->announce_length) {
        // The announced length stays the full size when the body is cut, so the client can tell
        // that bytes are missing.
        res.set_content_provider(reply->announced_length.value_or(source->size()),
                                 "application/octet-stream",
                                 [send](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     return send(offset, sink);
                                 });
    } else {
        res.set_chunked_content_provider(
            "application/octet-stream",
            [send, reply, limit](std::size_t offset, httplib::DataSink& sink) {
                // Without a cut, done() writes the closing chunk and the body ends properly. With
                // a cut, `send` returns false at the limit and that closing chunk never comes.
                if (offset >= limit && !reply->cut_after) {
                    sink.done();
                    return true;
                }
                return send(offset, sink);
            });
    }
}

FakeModelHub::FakeModelHub(const TestCertificates& certificates) {
    auto tls = std::make_unique<httplib::SSLServer>(certificates.certificate_file.c_str(),
                                                    certificates.key_file.c_str());
    if (!tls->is_valid())
        throw std::runtime_error("fake model hub: TLS server not valid");
    // The fake answers exactly what a test scripts, so httplib's own range
    // handling, which would rewrite Content-Range and the body, is kept out.
    tls->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        const_cast<httplib::Request&>(req).ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    tls->Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
        // Clearing the parsed ranges left the headers alone, so a script still finds "range" in
        // the request and can pass it to serve_file.
        const HubRequest request = hub_request(req);
        send_hub_reply(reply_for(request), res);
    });
    server_ = std::make_unique<LoopbackServer>(std::move(tls));
    server_->start();
}

FakeModelHub::~FakeModelHub() = default;

int FakeModelHub::port() const {
    return server_->port();
}

std::string FakeModelHub::url(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(port()) + path;
}

void FakeModelHub::on(const std::string& path, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(script);
}

std::vector<HubRequest> FakeModelHub::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

HubReply FakeModelHub::reply_for(const HubRequest& request) {
    Script script;
    {
        // The script is copied under the lock but run after it is released, so it may call on() or
        // requests() on this hub without a deadlock, and finds its own request already recorded.
        // Requests on several connections can run scripts at the same time, so state the scripts
        // share needs its own lock.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (const auto found = scripts_.find(request.path); found != scripts_.end())
            script = found->second;
    }
    if (!script)
        return hub_reply(404, {}, "absent");
    return script(request);
}

} // namespace kelvanor::test
