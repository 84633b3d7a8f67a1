#include "mcp/loopback_listener.hpp"

#include "platform/http/http_client.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvanor {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!is_token_char(c))
            return false;
    return true;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Header values may hold visible bytes, blanks and non-ASCII, never controls.
bool is_clean_value(std::string_view value) {
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
            return false;
    }
    return true;
}

std::optional<std::uint64_t> read_content_length(std::string_view text) {
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// IMF-fixdate, spelled without the process locale (the window sets a French one).
std::string http_date() {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buffer;
}

} // namespace

LoopbackConnection::LoopbackConnection(int fd, std::optional<std::string> peer,
                                       ListenerLimits limits)
    : fd_(fd), peer_(std::move(peer)), limits_(limits) {}

LoopbackConnection::~LoopbackConnection() {
    // Closing with unread bytes would reset the connection and could destroy
    // the answer before the client reads it: stop writing, then discard what
    // the client still sends for a short, bounded while.
    ::shutdown(fd_, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::milliseconds(250);
    char sink[16384];
    std::size_t drained = 0;
    while (drained < (1u << 20) && wait_ready(fd_, POLLIN, deadline)) {
        const ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
        if (n <= 0)
            break;
        drained += static_cast<std::size_t>(n);
    }
    ::close(fd_);
}

bool LoopbackConnection::read_head() {
    const auto deadline = Clock::now() + limits_.read_timeout;
    std::string data;
    std::size_t end = std::string::npos;
    while (end == std::string::npos) {
        if (data.size() > limits_.max_head_bytes || !wait_ready(fd_, POLLIN, deadline))
            return false;
        char chunk[8192];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.append(chunk, static_cast<std::size_t>(n));
        end = data.find("\r\n\r\n");
    }
    if (end > limits_.max_head_bytes)
        return false;
    buffer_ = data.substr(end + 4);

    std::string_view head(data.data(), end + 2); // every line ends with CR LF
    bool first = true;
    std::optional<std::uint64_t> length;
    while (!head.empty()) {
        const auto eol = head.find("\r\n");
        std::string_view line = head.substr(0, eol);
        head.remove_prefix(eol + 2);
        if (first) {
            first = false;
            const auto a = line.find(' ');
            const auto b = line.find(' ', a == std::string_view::npos ? a : a + 1);
            if (a == std::string_view::npos || b == std::string_view::npos)
                return false;
            method_ = std::string(line.substr(0, a));
            target_ = std::string(line.substr(a + 1, b - a - 1));
            const std::string_view version = line.substr(b + 1);
            if (!is_token(method_) || target_.empty() || !is_clean_value(target_) ||
                target_.find_first_of(" \t") != std::string::npos ||
                (version != "HTTP/1.1" && version != "HTTP/1.0"))
                return false;
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return false; // a folded or broken line
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trim_blanks(line.substr(colon + 1));
        if (!is_token(name) || !is_clean_value(value))
            return false;
        if (equals_ignoring_case(name, "content-length")) {
            // An unreadable length, or two that disagree, leave the body's end
            // unknown: the request is answered 400 and its body never read.
            auto parsed = read_content_length(value);
            if (!parsed || (length && *length != *parsed))
                length_invalid_ = true;
            else
                length = parsed;
        }
        if (equals_ignoring_case(name, "expect") && equals_ignoring_case(value, "100-continue"))
            expects_continue_ = true;
        headers_.emplace_back(name, value);
    }
    declared_length_ = length_invalid_ ? 0 : length.value_or(0);
    return true;
}

IncomingRequest LoopbackConnection::request() {
    IncomingRequest request;
    request.peer_address = peer_;
    request.method = method_;
    request.target = target_;
    request.headers = headers_;
    request.declared_length = declared_length_;
    request.declared_length_invalid = length_invalid_;
    request.read_body = [this](std::size_t max) { return read_body(max); };
    return request;
}

std::optional<std::string> LoopbackConnection::read_body(std::size_t max) {
    const std::uint64_t wanted = std::min<std::uint64_t>(declared_length_, max);
    if (wanted == 0)
        return std::string();
    if (expects_continue_ && buffer_.empty()) {
        const auto deadline = Clock::now() + limits_.write_timeout;
        if (!send_all("HTTP/1.1 100 Continue\r\n\r\n", deadline))
            return std::nullopt;
    }
    std::string body = std::move(buffer_);
    buffer_.clear();
    if (body.size() > wanted)
        body.resize(static_cast<std::size_t>(wanted));
    body.reserve(static_cast<std::size_t>(wanted));
    const auto deadline = Clock::now() + limits_.read_timeout;
    while (body.size() < wanted) {
        if (!wait_ready(fd_, POLLIN, deadline))
            return std::nullopt;
        char chunk[16384];
        const std::size_t ask = std::min<std::size_t>(sizeof chunk, wanted - body.size());
        const ssize_t n = ::recv(fd_, chunk, ask, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt; // the client closed before its declared length
        body.append(chunk, static_cast<std::size_t>(n));
    }
    return body;
}

bool LoopbackConnection::send_all(std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (!wait_ready(fd_, POLLOUT, deadline))
            return false;
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void LoopbackConnection::respond(const RawReply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " ";
    head += http_reason_phrase(reply.status).value_or("<unknown status code>");
    head += "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // No length on a 204: it never has a body.
    if (reply.status != 204)
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "Connection: close\r\nDate: " + http_date() + "\r\nServer: kelvanor-local-mcp\r\n\r\n";
    const auto deadline = Clock::now() + limits_.write_timeout;
    if (send_all(head, deadline) && method_ != "HEAD")
        send_all(reply.body, deadline);
}

IoResult<std::unique_ptr<LoopbackListener>> LoopbackListener::bind(ListenerLimits limits) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail_errno(errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        const int err = errno;
        ::close(fd);
        return fail_errno(err);
    }
    if (address.sin_family != AF_INET) {
        ::close(fd);
        return fail_errno(EAFNOSUPPORT);
    }
    return std::unique_ptr<LoopbackListener>(
        new LoopbackListener(fd, ntohs(address.sin_port), limits));
}

LoopbackListener::~LoopbackListener() {
    ::close(fd_);
}

IoResult<std::unique_ptr<LoopbackConnection>>
LoopbackListener::accept(std::chrono::milliseconds wait) {
    pollfd entry{fd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR)
        return fail_errno(errno);
    if (ready <= 0)
        return std::unique_ptr<LoopbackConnection>();
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED)
            return std::unique_ptr<LoopbackConnection>();
        return fail_errno(errno);
    }
    std::optional<std::string> address;
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text))
            address = text;
    } else if (peer.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        if (::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text))
            address = text;
    }
    return std::make_unique<LoopbackConnection>(fd, std::move(address), limits_);
}

} // namespace kelvanor
