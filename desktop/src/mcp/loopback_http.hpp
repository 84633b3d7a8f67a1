#pragma once
// The hardened HTTP layer both loopback MCP servers share: the request guards
// (Host, Origin, bearer token), the bounded request read, the raw response
// with its fixed security and CORS header lines, and the one ordered guard
// both servers run before their routes. Everything here is a function of its
// arguments, so each rule is tested on values.
#include "core/result.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request as the listener hands it over: the head is read, the body is not.
struct IncomingRequest {
    std::optional<std::string> peer_address; // numeric, as accept() reported it
    std::string method;
    std::string target;
    HeaderList headers;
    std::uint64_t declared_length = 0; // Content-Length, 0 when absent
    // A Content-Length that is no decimal within 18 digits, or two that
    // disagree: the body's end is unknown, so the request is refused.
    bool declared_length_invalid = false;
    // Reads at most `max` body bytes (sending the interim 100 Continue first
    // when the client asked for it); nullopt when the read fails.
    std::function<std::optional<std::string>(std::size_t max)> read_body;
};

struct LoopbackRequest {
    std::string method;
    std::string url;
    std::string body;
    std::map<std::string, std::string> headers; // names lower-cased, last value wins
};

struct LoopbackResponseOptions {
    std::optional<std::string> origin;
    std::optional<std::string> protocol_version;
    std::optional<std::string> realm;
    std::string allow_methods;
    std::string allow_headers;
    bool allow_null_origin = false;
    bool allow_private_network = false;
    // An answer that carries notifications before its result is an event stream.
    std::string content_type = "application/json; charset=utf-8";
};

// What the listener's respond operation takes.
struct RawReply {
    std::uint16_t status = 500;
    HeaderList headers;
    std::string body;
};

// A peer in 127.0.0.0/8 or ::1; a missing address is not loopback.
bool is_loopback_peer(const std::optional<std::string>& address);
// A Host header value naming this machine (the MCP servers' own rule,
// unlike the HTTP client's is_loopback_host).
bool is_loopback_host_header(std::string_view host);
bool is_loopback_origin(std::string_view origin);
// Compares in constant time over the token's length.
bool bearer_token_matches(const LoopbackRequest& request, std::string_view token);

// Fails with "transfer_encoding_not_supported", "invalid_content_length",
// "request_too_large" or "request_body_unreadable"; an oversized declared
// body is refused before any of it is read.
Result<LoopbackRequest> read_bounded_request(const IncomingRequest& incoming, std::size_t limit);

std::string build_raw_response(std::uint16_t status, std::string_view reason, std::string_view body,
                               const LoopbackResponseOptions& options);
std::string write_json_response(std::uint16_t status, std::string_view reason,
                                const nlohmann::json& value,
                                const LoopbackResponseOptions& options);
RawReply parse_raw_response(std::string_view raw);

std::optional<std::string> content_type_header(const LoopbackRequest& request);
bool is_json_content_type(std::string_view value);

// What sets one loopback server's guard apart from the other's.
struct LoopbackGuardOptions {
    LoopbackResponseOptions response; // the fixed CORS and protocol lines, no origin or realm
    std::string realm;                // of the Bearer challenge on a 401
    // Requests that passed the token check, per session; the token-free health
    // read has a bound of the same size of its own, so peers without the token
    // can never use up the real client's requests.
    std::uint64_t request_limit = 0;
    std::size_t body_limit = 65536;
    bool echo_origin = false; // a loopback Origin is echoed and OPTIONS is a preflight
    bool read_only = false;   // paths other than "/mcp" take GET alone
};

// One session's counts, shared by the connections it serves at once.
struct LoopbackSessionCounters {
    std::atomic<std::uint64_t> authenticated{0};
    std::atomic<std::uint64_t> health{0};
};

struct LoopbackRoutes {
    // POST "/mcp" with the token and a JSON body: the raw answer.
    std::function<std::string(const LoopbackRequest&, const std::optional<std::string>& origin)>
        mcp;
    // The token-free GET "/v1/health" document.
    std::function<nlohmann::json()> health;
    // A GET on another path once the token matched: the raw answer, or
    // nullopt for 404. Left empty, every other path is 404 without a token.
    std::function<std::optional<std::string>(std::string_view path,
                                             const std::optional<std::string>& origin)>
        document;
};

// A JSON answer with the server's options: the origin is carried only where
// the server echoes it, the challenge only when asked.
std::string loopback_json_reply(const LoopbackGuardOptions& options, std::uint16_t status,
                                std::string_view reason, const nlohmann::json& body,
                                const std::optional<std::string>& origin, bool challenge);
LoopbackResponseOptions loopback_response_options(const LoopbackGuardOptions& options,
                                                  const std::optional<std::string>& origin,
                                                  bool challenge);

// The raw answer to one request: loopback peer, bounded read, Host, Origin,
// no query string, then "/mcp" (POST, token, session limit, JSON content
// type, a known protocol revision when one is named), the preflight, the
// read-only rule, the health read and the token-guarded documents, each
// refusal with its status and word.
std::string answer_guarded_request(const LoopbackGuardOptions& options, std::string_view token,
                                   LoopbackSessionCounters& counters, const LoopbackRoutes& routes,
                                   const IncomingRequest& incoming);

} // namespace kelvanor
