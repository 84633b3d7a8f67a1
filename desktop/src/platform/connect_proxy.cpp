/*
 * Runs an HTTP CONNECT proxy on a Unix socket, each accepted client on its own thread. An accept
 * loop takes the clients; a client's head is read and parsed into a host and port, put to the
 * caller's rule, and then connected to directly or through an upstream proxy before bytes are
 * relayed both ways. The rule, limits and counters sit in one shared state, and a pipe whose write
 * end closes at destruction tells the threads to end. Destruction then joins the accept loop,
 * which has joined the tunnels first, so no thread outlives that state.
 */
#include "platform/connect_proxy.hpp"

#include "core/base64.hpp"
#include "platform/byte_relay.hpp"
#include "platform/interrupted_call.hpp"
#include "platform/unique_fd.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The whole text must be digits forming 1 to 65535: "443" passes, while "", "0", "443x" and
// "65536" give nothing. Five characters at most, so a long run of leading zeros is refused too.
std::optional<std::uint16_t> port_of(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.size() > 5 || ec != std::errc() || end != text.data() + text.size() ||
        value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// A DNS name of letters, digits and hyphens in dot-separated labels, or an
// address; a trailing dot of a fully qualified name is dropped.
std::optional<std::string> plain_host(std::string_view text) {
    // Brackets mark an IPv6 address and are taken off: "[::1]" becomes "::1", the form getaddrinfo
    // takes. authority() puts them back when the name is sent on.
    if (text.starts_with('[')) {
        if (!text.ends_with(']')) {
            return std::nullopt;
        }
        const std::string inner(text.substr(1, text.size() - 2));
        in6_addr v6{};
        if (::inet_pton(AF_INET6, inner.c_str(), &v6) != 1) {
            return std::nullopt;
        }
        return lower(inner);
    }
    if (text.ends_with('.')) {
        text.remove_suffix(1);
    }
    // Tested after the trailing dot is gone, so "." alone is refused as empty.
    if (text.empty() || text.size() > 253) {
        return std::nullopt;
    }
    // Length of the label being read. The loop runs one step past the text so that the last label
    // is checked like those a dot ends.
    std::size_t label = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            // The zero test must come first: at i = 0 it keeps text[i - 1] from being read. For
            // "a-b.org" at i = 3, label is 3, so text[2] and text[0] are the label's two ends, and
            // neither may be a hyphen.
            if (label == 0 || label > 63 || text[i - 1] == '-' || text[i - label] == '-') {
                return std::nullopt;
            }
            label = 0;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '-') {
            return std::nullopt;
        }
        ++label;
    }
    return lower(text);
}

// Turns "%40" into "@". A '%' without two hex digits after it stays as written, so "5%" and "%zz"
// come out unchanged.
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr ==
                text.data() + i + 3) {
            out.push_back(static_cast<char>(value));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// An answer the proxy gives itself, then closes.
std::string answer(int status, std::string_view reason) {
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// True only once all the bytes were handed to the socket. False on a passed deadline or a failed
// send, when part of them may already have gone out.
bool send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        pollfd wait{fd, POLLOUT, 0};
        // Rounded up, so a remaining 0.3 ms waits 1 ms instead of counting as expired. A positive
        // count also keeps poll from getting a negative timeout, which would wait forever.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || retry_interrupted([&] {
                                     return ::poll(&wait, 1, static_cast<int>(left.count()));
                                 }) <= 0) {
            return false;
        }
        // MSG_DONTWAIT because accepted clients are blocking sockets and a full buffer would hold
        // the thread past its deadline; MSG_NOSIGNAL so that a peer that left gives an error, not
        // a SIGPIPE.
        const ssize_t put = retry_interrupted(
            [&] { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT); });
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        bytes.remove_prefix(put > 0 ? static_cast<std::size_t>(put) : 0);
    }
    return true;
}

// Reads up to the blank line that ends a head: the head, and what came after it.
struct Head {
    std::string head;
    std::string rest;
};
// Nothing on a passed deadline, a closed or failed socket, a stop, or a head that does not end
// within kConnectHeadBytes. The deadline covers the whole head, so sending it byte by byte gains
// no time.
std::optional<Head> read_head(int fd, Clock::time_point deadline, int stop) {
    std::string got;
    for (;;) {
        // Looked for before the size test, so a head that ends exactly at the limit still counts.
        // Bytes after the blank line already belong to the tunnel and are kept in `rest`.
        if (const auto end = got.find("\r\n\r\n"); end != std::string::npos) {
            return Head{got.substr(0, end + 4), got.substr(end + 4)};
        }
        if (got.size() >= kConnectHeadBytes) {
            return std::nullopt;
        }
        // The stop pipe never carries data: closing its write end shows as POLLHUP, which poll
        // reports unasked. Hence the test below for a nonzero revents, not for POLLIN.
        std::array<pollfd, 2> wait = {pollfd{fd, POLLIN, 0}, pollfd{stop, POLLIN, 0}};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 ||
            retry_interrupted([&] {
                return ::poll(wait.data(), wait.size(), static_cast<int>(left.count()));
            }) <= 0 ||
            wait[1].revents != 0) {
            return std::nullopt;
        }
        char buffer[2048];
        const std::size_t room = std::min(sizeof buffer, kConnectHeadBytes - got.size());
        const ssize_t n = retry_interrupted([&] { return ::recv(fd, buffer, room, MSG_DONTWAIT); });
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return std::nullopt;
        }
        got.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
}

// A TCP connection to the first address of `target` that answers before the deadline.
UniqueFd connect_to(const ConnectTarget& target, Clock::time_point deadline) {
    // Both address families are allowed, and the port is passed as a number so no service name is
    // looked up.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // The host's resolver bounds its own wait (its timeout and attempts).
    if (::getaddrinfo(target.host.c_str(), std::to_string(target.port).c_str(), &hints, &found) !=
        0) {
        return {};
    }
    UniqueFd connected;
    // Addresses are tried in the resolver's order under one shared deadline: time spent on the
    // first is gone for the next. A failed attempt's socket closes as `fd` leaves scope.
    for (addrinfo* a = found; a != nullptr && !connected; a = a->ai_next) {
        UniqueFd fd(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!fd) {
            continue;
        }
        // The socket is non-blocking, so EINPROGRESS is the usual start of a connection and not a
        // failure.
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            continue;
        }
        // Writable only means the attempt has ended, well or badly; SO_ERROR tells which, and must
        // be 0 for the socket to be kept.
        pollfd wait{fd.get(), POLLOUT, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        int error = 0;
        socklen_t size = sizeof error;
        if (left.count() > 0 && retry_interrupted([&] {
                                    return ::poll(&wait, 1, static_cast<int>(left.count()));
                                }) == 1 &&
            ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
            connected = std::move(fd);
        }
    }
    ::freeaddrinfo(found);
    return connected;
}

// An IPv6 host needs its brackets, or its colons would run into the port's: "::1" and 443 give
// "[::1]:443".
std::string authority(const ConnectTarget& t) {
    return (t.host.find(':') != std::string::npos ? "[" + t.host + "]" : t.host) + ":" +
           std::to_string(t.port);
}

// A tunnel's far end, and what it sent before the tunnel opened on our side.
struct Opened {
    UniqueFd fd;
    std::string early;
};

// The user's proxy opens the tunnel: its answer's status line decides.
Opened connect_through(const UpstreamProxy& upstream, const ConnectTarget& target,
                       Clock::time_point deadline, int stop) {
    UniqueFd fd = connect_to(upstream.address, deadline);
    if (!fd) {
        return {};
    }
    // The name goes out unresolved, so the upstream proxy does the lookup of the target.
    std::string request =
        "CONNECT " + authority(target) + " HTTP/1.1\r\nHost: " + authority(target) + "\r\n";
    if (upstream.authorization) {
        request += "Proxy-Authorization: " + *upstream.authorization + "\r\n";
    }
    request += "\r\n";
    if (!send_all(fd.get(), request, deadline)) {
        return {};
    }
    // Runs under the same deadline as the connection and the request. What follows the upstream's
    // head is the target's first data and goes back as `early`.
    auto head = read_head(fd.get(), deadline, stop);
    if (!head ||
        !(head->head.starts_with("HTTP/1.1 200") || head->head.starts_with("HTTP/1.0 200"))) {
        return {};
    }
    return {std::move(fd), std::move(head->rest)};
}

} // namespace

// `default_port` serves only when the text has no port; an empty or bad one, as in "host:", is
// refused rather than replaced.
std::optional<ConnectTarget> parse_host_and_port(std::string_view text,
                                                 std::uint16_t default_port) {
    std::string_view host = text;
    std::optional<std::uint16_t> port = default_port;
    const auto colon = text.rfind(':');
    const bool bracketed = text.starts_with('[');
    // Inside brackets a colon belongs to the address. In "[::1]:443" the last colon (5) is past
    // the bracket (4) and splits off the port; in "[::1]" it is at 2, so the default applies.
    if (colon != std::string_view::npos && (!bracketed || colon > text.find(']'))) {
        host = text.substr(0, colon);
        port = port_of(text.substr(colon + 1));
    }
    auto name = plain_host(host);
    if (!port || !name || (!bracketed && name->find(':') != std::string::npos)) {
        return std::nullopt;
    }
    return ConnectTarget{std::move(*name), *port};
}

// Only the request line counts; the headers, Host among them, are not looked at. The method must
// be in capitals.
std::optional<ConnectTarget> parse_connect_request(std::string_view head) {
    const auto line_end = head.find("\r\n");
    if (line_end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view line = head.substr(0, line_end);
    constexpr std::string_view kMethod = "CONNECT ";
    const auto version = line.rfind(' ');
    // In "CONNECT example.org:443 HTTP/1.1" the last space is at 23, so the target is the 15
    // characters from 8. A last space at 7 is the method's own, meaning no version follows.
    if (!line.starts_with(kMethod) || version <= kMethod.size() - 1 ||
        (line.substr(version) != " HTTP/1.1" && line.substr(version) != " HTTP/1.0")) {
        return std::nullopt;
    }
    const std::string_view target = line.substr(kMethod.size(), version - kMethod.size());
    if (target.find(':') == std::string_view::npos ||
        (target.starts_with('[') && target.find("]:") == std::string_view::npos)) {
        return std::nullopt; // a tunnel names its port
    }
    // The checks above guarantee a port in the text, so the 0 is never used.
    return parse_host_and_port(target, 0);
}

std::optional<UpstreamProxy> parse_upstream_proxy(std::string_view url) {
    constexpr std::string_view kScheme = "http://";
    if (!url.starts_with(kScheme)) {
        return std::nullopt;
    }
    url.remove_prefix(kScheme.size());
    if (url.ends_with('/')) {
        url.remove_suffix(1);
    }
    UpstreamProxy proxy;
    // The last '@' ends the credentials, so one inside a password does no harm. They are decoded
    // before base64: "u:p%40q" is encoded as "u:p@q".
    if (const auto at = url.rfind('@'); at != std::string_view::npos) {
        proxy.authorization = "Basic " + base64_encode(percent_decoded(url.substr(0, at)));
        url.remove_prefix(at + 1);
    }
    // One closing slash was dropped above; a slash still here means a path, which a proxy address
    // may not have.
    if (url.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    auto address = parse_host_and_port(url, 80);
    if (!address) {
        return std::nullopt;
    }
    proxy.address = std::move(*address);
    return proxy;
}

// `rules` is set before the threads start and only read afterwards; tunnel threads may call
// `allows` at the same time, so it must bear that. `tunnels` belongs to the accept thread alone
// and needs no lock, while the counters are atomic because several threads raise them.
struct ConnectProxy::State {
    ConnectProxyRules rules;
    UniqueFd listener;
    UniqueFd stop_read;
    UniqueFd stop_write;
    std::atomic<std::uint64_t> allowed{0};
    std::atomic<std::uint64_t> refused{0};
    std::thread acceptor;

    // `done` is shared with the thread, which sets it as its last act; the accept thread reads it
    // to know that a join will not wait.
    struct Tunnel {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Tunnel> tunnels;

    // Runs on the tunnel's own thread and owns the client, whose socket closes on return whichever
    // way that happens.
    void serve(UniqueFd client) {
        const int fd = client.get();
        const auto head = read_head(fd, Clock::now() + rules.head_wait, stop_read.get());
        const auto refuse = [&](int status, std::string_view reason) {
            ++refused;
            send_all(fd, answer(status, reason), Clock::now() + std::chrono::seconds(2));
        };
        if (!head) {
            refuse(400, "Bad Request");
            return;
        }
        const auto target = parse_connect_request(head->head);
        if (!target) {
            refuse(405, "Method Not Allowed");
            return;
        }
        // The rule sees the normalised target, "Example.ORG." as "example.org", and is asked
        // before a name is looked up or a connection tried.
        if (!rules.allows(*target)) {
            refuse(403, "Forbidden");
            return;
        }
        // Counts what the rule let through, so a target that then fails with 502 stays in
        // `allowed` and is not added to `refused`.
        ++allowed;
        const auto deadline = Clock::now() + rules.connect_wait;
        Opened server = rules.upstream
                            ? connect_through(*rules.upstream, *target, deadline, stop_read.get())
                            : Opened{connect_to(*target, deadline), {}};
        if (!server.fd) {
            send_all(fd, answer(502, "Bad Gateway"), Clock::now() + std::chrono::seconds(2));
            return;
        }
        // Sent only once the far end is open, since after this line the client takes what it
        // receives as the target's bytes.
        if (!send_all(fd, "HTTP/1.1 200 Connection established\r\n\r\n",
                      Clock::now() + std::chrono::seconds(5))) {
            return;
        }
        // Both sides' early bytes go along: they were already read off their sockets and would not
        // arrive there again.
        relay_bytes(fd, server.fd.get(), stop_read.get(), rules.idle_wait, head->rest,
                    server.early);
    }

    void reap() {
        tunnels.remove_if([](Tunnel& t) {
            if (!t.done->load()) {
                return false;
            }
            t.thread.join();
            return true;
        });
    }

    void accept_loop() {
        for (;;) {
            std::array<pollfd, 2> wait = {pollfd{listener.get(), POLLIN, 0},
                                          pollfd{stop_read.get(), POLLIN, 0}};
            // The 500 ms limit wakes the loop even when nobody connects, so ended tunnels are
            // still joined.
            if (retry_interrupted([&] { return ::poll(wait.data(), wait.size(), 500); }) < 0 ||
                wait[1].revents != 0) {
                break;
            }
            // Before the limit is checked, so that ended tunnels do not take up places.
            reap();
            if ((wait[0].revents & POLLIN) == 0) {
                continue;
            }
            UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client) {
                continue;
            }
            if (tunnels.size() >= rules.max_tunnels) {
                ++refused;
                // Sent from the accept thread itself, so the wait is short: until it ends, no
                // other client is accepted.
                send_all(client.get(), answer(503, "Service Unavailable"),
                         Clock::now() + std::chrono::seconds(1));
                continue;
            }
            auto done = std::make_shared<std::atomic<bool>>(false);
            tunnels.push_back({std::thread([this, done, c = std::move(client)]() mutable {
                                   serve(std::move(c));
                                   done->store(true);
                               }),
                               done});
        }
        // These threads watch the same stop descriptor that ended the loop. They use this state,
        // so they are joined before the loop's own thread ends.
        for (Tunnel& t : tunnels) {
            t.thread.join();
        }
        tunnels.clear();
    }
};

Result<std::unique_ptr<ConnectProxy>> ConnectProxy::start(const fs::path& socket,
                                                          ConnectProxyRules rules) {
    auto state = std::make_shared<State>();
    state->rules = std::move(rules);
    // A run's folder is deeper than the 107 bytes a socket's path may hold:
    // the socket is named through a descriptor of its folder.
    const UniqueFd folder(
        ::open(socket.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!folder) {
        return fail("Proxy de l'agent impossible (" + std::string(std::strerror(errno)) + ").");
    }
    const std::string path =
        "/proc/self/fd/" + std::to_string(folder.get()) + "/" + socket.filename().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, as the terminating zero copied below needs the last byte.
    if (path.size() >= sizeof address.sun_path) {
        return fail("Nom du proxy de l'agent trop long : " + socket.filename().string());
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    state->listener = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Only the owner connects (the sandbox's user is the program's own); the
    // run's folder, the owner's alone, already keeps others out meanwhile.
    if (!state->listener ||
        ::bind(state->listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(state->listener.get(), 16) != 0) {
        return fail("Proxy de l'agent impossible (" + std::string(std::strerror(errno)) + ").");
    }
    // Made before the accept thread starts, as its first poll already watches the read end.
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return fail("Proxy de l'agent impossible (" + std::string(std::strerror(errno)) + ").");
    }
    state->stop_read = UniqueFd(pipe_fds[0]);
    state->stop_write = UniqueFd(pipe_fds[1]);
    // A plain pointer is enough: the destructor joins this thread before it lets go of the state.
    State* raw = state.get();
    state->acceptor = std::thread([raw] { raw->accept_loop(); });
    return std::unique_ptr<ConnectProxy>(new ConnectProxy(std::move(state)));
}

ConnectProxy::ConnectProxy(std::shared_ptr<State> state) : state_(std::move(state)) {}

// The order matters: joined before the write end closes, the accept loop would never be told to
// leave.
ConnectProxy::~ConnectProxy() {
    // The stop descriptor turns readable for every waiter at once.
    state_->stop_write.reset();
    state_->acceptor.join();
}

// The two counters are read one after the other, so with tunnels starting meanwhile they may not
// describe the same instant.
ConnectProxyCounts ConnectProxy::counts() const {
    return {state_->allowed.load(), state_->refused.load()};
}

} // namespace kelvanor
