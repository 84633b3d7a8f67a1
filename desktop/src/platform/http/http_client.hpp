#pragma once
// The one HTTP client of the program (libcurl underneath). Every call has a
// connect and a total time limit and a reply byte cap enforced while the body
// arrives (and before it, against a declared Content-Length). Redirects are not followed unless
// asked; when they are, secret headers (Authorization, cookies, API keys) never go on to another
// scheme, host or port. A secret header goes over plain http only to this machine (127.0.0.0/8,
// ::1, or "localhost" when the address connected to is one of those, checked before the request
// is written); header values holding control bytes other than a tab are refused before the call;
// this machine is never reached through a proxy. When OpenSSL's SSL_CERT_FILE is set, it is the CA
// bundle of every https call.
#include "core/limits.hpp"

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse;

// Decides one redirect: its absolute target and the URLs already requested in
// this exchange, the first one included. True follows it; false makes the
// redirect itself the response.
using HttpRedirectPolicy =
    std::function<bool(const std::string& target, const std::vector<std::string>& requested)>;

struct HttpRequest {
    std::string method = "GET";
    std::string url; // http:// or https:// only
    HttpHeaders headers;
    std::optional<std::string> body;
    std::chrono::milliseconds connect_timeout = limits::kHttpConnectTimeout;
    std::chrono::milliseconds total_timeout = limits::kHttpTotalTimeout; // all hops together
    std::size_t max_reply_bytes = limits::kHttpReplyBytes;
    bool follow_redirects = false;
    int max_redirects = 5;
    // False: no proxy at all, neither a configured one nor the environment's,
    // whatever the target.
    bool allow_proxy = true;
    // When set, body bytes go here as they arrive instead of into the reply
    // (downloads); returning false stops the transfer (HttpErrorKind::aborted).
    // The byte cap still counts them.
    std::function<bool(std::string_view)> on_body;
    // When set, asked as the transfer moves and about once a second while
    // nothing arrives; returning false stops it at once (HttpErrorKind::aborted),
    // so a stop need not wait for the next body block.
    std::function<bool()> keep_going;
    // Longest wait for data on an open connection (libcurl's low-speed
    // limit: less than one byte a second for that long); zero: none.
    std::chrono::seconds stall_timeout{0};
    // When set, decides every redirect in place of `follow_redirects`.
    HttpRedirectPolicy redirect_policy;
    // When set, sees the status and headers of the response that will be
    // answered (a redirect being followed is not) before any of its body;
    // returning false stops the transfer (HttpErrorKind::aborted).
    std::function<bool(const HttpResponse& head)> on_head;
    // "host:port:address" entries that replace name resolution; set in code
    // by tests that reach several names on 127.0.0.1, never from a setting.
    std::vector<std::string> resolve;
    // The size of libcurl's receive buffer (and so of the largest body
    // block); zero keeps libcurl's default.
    std::size_t receive_buffer_bytes = 0;
};

struct HttpResponse {
    long status = 0;
    std::string reason;  // as the server sent it (empty over HTTP/2)
    HttpHeaders headers; // of the final response, in order
    std::string body;    // empty when `on_body` took it
    std::string url;     // the address that answered (after redirects)

    // First header of that name, ASCII case ignored.
    std::optional<std::string> header(std::string_view name) const;
};

enum class HttpErrorKind {
    invalid_request, // bad URL, scheme, header value, or a secret over plain http
    timeout,
    too_large,
    connect, // name resolution or connection refused/unreachable
    tls,
    aborted,
    transport, // anything else on the way
};

struct HttpError {
    HttpErrorKind kind;
    std::string message; // French, never holding header values or the URL's query
    // A status line had arrived: the failure came while reading the answer,
    // not while connecting or waiting for it.
    bool response_started = false;
    // The status of that head (so a caller can judge a 401 whose announced
    // body was too large by its status); 0 when no head had arrived.
    long status = 0;
    // A `too_large` refusal made from the declared Content-Length, before any
    // of the body was read; false when the body itself ran past the cap.
    bool length_declared = false;
};

using HttpResult = std::expected<HttpResponse, HttpError>;

// One request on a handle of its own: its connection closes with it.
HttpResult http_send(const HttpRequest& request);

// True when a client can be built at all (libcurl initialised, a handle had).
bool http_client_available();

// Requests sent one after another on one libcurl handle, so a request to the
// server an earlier one reached goes over the same open connection
// (keep-alive) instead of a new one. Each request keeps all its own rules
// (limits, caps, redirects, secret headers). One thread at a time.
class HttpSession {
  public:
    HttpSession();
    ~HttpSession();
    HttpSession(HttpSession&&) noexcept;
    HttpSession& operator=(HttpSession&&) noexcept;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    HttpResult send(const HttpRequest& request);

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// True when the libcurl in use can speak https at all.
bool https_available();

// "422 Unprocessable Entity"; a code without a standard phrase gives
// "<code> <unknown status code>".
std::string http_status_text(long status);
// The standard phrase, or nothing.
std::optional<std::string_view> http_reason_phrase(long status);

// An absolute URL as libcurl's URL parser reads it.
struct UrlParts {
    std::string scheme;                  // lower case
    std::optional<std::string> user;     // present when the URL names one, even empty
    std::optional<std::string> password; // likewise
    std::string host;                    // as written, case kept; empty when none
    std::string port;                    // the scheme's default when absent; empty if unknown
};
// Nothing when `url` does not parse as an absolute URL.
std::optional<UrlParts> parse_url(std::string_view url);

// An IPv4 address in 127.0.0.0/8 or the IPv6 address ::1 (brackets allowed),
// written as an address, not a name.
bool is_loopback_address(std::string_view address);
// A loopback address or the name "localhost" (ASCII case ignored).
bool is_local_machine_host(std::string_view host);

// True for header names that carry a secret (Authorization, Cookie,
// Proxy-Authorization, X-Api-Key, Api-Key), ASCII case ignored.
bool is_secret_header(std::string_view name);

} // namespace kelvanor
