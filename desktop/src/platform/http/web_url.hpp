#pragma once
// An absolute URL read the way browsers read it (the WHATWG URL parser), for
// addresses a user types: scheme and host lower-cased, the scheme's default
// port dropped, IPv4 numbers in any base written as dotted decimal, IPv6
// compressed, "." and ".." segments resolved, and an empty query or fragment
// ("?" or "#" alone) kept apart from none. libcurl's reading (`parse_url`)
// keeps the host's case and fills the port in, which suits the transfer, not
// a check of what the user meant.
//
// Special schemes (http, https, ws, wss, ftp, file) are read in full. Other
// schemes are read far enough to tell whether they name a host. A host
// outside ASCII is refused rather than converted: there is no IDNA table here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

enum class WebHostKind { none, domain, ipv4, ipv6, opaque };

struct WebUrl {
    std::string scheme; // lower case, without ':'
    std::string username;
    std::string password;
    WebHostKind host_kind = WebHostKind::none;
    std::string host;                    // serialised: "127.0.0.1", "[::1]", "example.org"
    std::optional<std::uint16_t> port;   // none when absent or the scheme's default
    std::string path;                    // serialised ("/a/b"), percent-encoded
    std::optional<std::string> query;    // without '?'
    std::optional<std::string> fragment; // without '#'

    bool special() const;
    // "scheme://host[:port]".
    std::string origin() const;
    std::string serialize() const;
};

// Nothing when `text` is not an absolute URL.
std::optional<WebUrl> parse_web_url(std::string_view text);

} // namespace kelvanor
