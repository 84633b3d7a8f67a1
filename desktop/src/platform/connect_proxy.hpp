#pragma once
// An HTTPS CONNECT proxy on a UNIX socket: the one way out of a sandbox
// whose network namespace holds nothing but its own loopback. A client asks
// for a tunnel by name and port; the proxy decides by the rule it is given,
// resolves the name itself with the host's resolver (wherever that one
// listens, 127.0.0.53 included), or hands the request to the proxy the
// user's own environment names, and then carries the bytes both ways
// without reading them (they are TLS). What it refuses gets an HTTP error
// and is counted.
#include "core/result.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct ConnectTarget {
    std::string host; // a lowercase name, a dotted IPv4 address or an IPv6 one, unbracketed
    std::uint16_t port = 0;
    friend bool operator==(const ConnectTarget&, const ConnectTarget&) = default;
};

// A request head is this long at most; a longer one is refused unread.
inline constexpr std::size_t kConnectHeadBytes = 8 * 1024;

// The target of a request head that asks for a tunnel ("CONNECT host:port
// HTTP/1.x", then header lines); nothing for any other method or form, or
// a host that is not a plain name or address.
std::optional<ConnectTarget> parse_connect_request(std::string_view head);

// "host" (port 443) or "host:port", as a user writes a host to allow.
std::optional<ConnectTarget> parse_host_and_port(std::string_view text, std::uint16_t default_port);

// The proxy of the user's environment that tunnels go through.
struct UpstreamProxy {
    ConnectTarget address;
    // "Basic ..." when the URL carries a user and password.
    std::optional<std::string> authorization;
};

// "http://[user[:password]@]host[:port][/]" (port 80 when absent);
// nothing for another scheme or form.
std::optional<UpstreamProxy> parse_upstream_proxy(std::string_view url);

struct ConnectProxyRules {
    std::function<bool(const ConnectTarget&)> allows;
    std::optional<UpstreamProxy> upstream;
    std::chrono::milliseconds head_wait{10'000};
    std::chrono::milliseconds connect_wait{15'000};
    std::chrono::milliseconds idle_wait{std::chrono::minutes(10)};
    std::size_t max_tunnels = 32;
};

struct ConnectProxyCounts {
    std::uint64_t allowed = 0; // requests the rule let through
    std::uint64_t refused = 0; // requests refused: by the rule, malformed, or one too many
};

class ConnectProxy {
  public:
    // Listens at `socket`, a new path that only the program's user may
    // connect to, until the proxy is destroyed: then every tunnel ends.
    static Result<std::unique_ptr<ConnectProxy>> start(const std::filesystem::path& socket,
                                                       ConnectProxyRules rules);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    ConnectProxyCounts counts() const;

    struct State;

  private:
    explicit ConnectProxy(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace kelvanor
