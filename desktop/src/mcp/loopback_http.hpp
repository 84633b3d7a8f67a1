#pragma once
// The hardened HTTP layer both loopback MCP servers share: the request guards
// (Host, Origin, bearer token), the bounded request read and the raw response
// with its fixed security and CORS header lines. Everything here is a pure
// function of its arguments, so each rule is tested on values.
#include "core/result.hpp"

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
};

// What the listener's respond operation takes.
struct RawReply {
    std::uint16_t status = 500;
    HeaderList headers;
    std::string body;
};

// A peer in 127.0.0.0/8 or ::1; a missing address is not loopback.
bool is_loopback_peer(const std::optional<std::string>& address);
bool is_loopback_host(std::string_view host);
bool is_loopback_origin(std::string_view origin);
// Compares in constant time over the token's length.
bool bearer_token_matches(const LoopbackRequest& request, std::string_view token);

// Fails with "transfer_encoding_not_supported", "request_too_large" or
// "request_body_unreadable"; an oversized declared body is refused before any
// of it is read.
Result<LoopbackRequest> read_bounded_request(const IncomingRequest& incoming, std::size_t limit);

std::string build_raw_response(std::uint16_t status, std::string_view reason, std::string_view body,
                               const LoopbackResponseOptions& options);
std::string write_json_response(std::uint16_t status, std::string_view reason,
                                const nlohmann::json& value,
                                const LoopbackResponseOptions& options);
RawReply parse_raw_response(std::string_view raw);

std::optional<std::string> content_type_header(const LoopbackRequest& request);
bool is_json_content_type(std::string_view value);

} // namespace kelvanor
