#pragma once
// The one road to the maker's web service: one request for one path under
// the configured origin, a new client per call with its time and byte limits,
// and one JSON value or one French text back. The status is looked at only
// once the body has been read as JSON, so a refusal whose body is not JSON
// reads as an unreadable reply.
#include "core/json_reader.hpp"
#include "core/limits.hpp"
#include "core/result.hpp"
#include "core/secret_bytes.hpp"
#include "platform/http/http_client.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kUnreadableReplyText = "Reponse Kelvanor illisible: ";
inline constexpr std::string_view kMissingTokenText =
    "Token desktop absent. Lance le pairing Kelvanor.";

// Where and how the road calls: the origin from KELVANOR_SERVICE_URL, and the
// limits every call carries (tests shorten them instead of waiting).
struct ServiceRoad {
    std::string origin;
    std::chrono::milliseconds connect_timeout = limits::kHttpConnectTimeout;
    std::chrono::milliseconds total_timeout = limits::kServiceTotalTimeout;
    std::size_t max_reply_bytes = limits::kHttpReplyBytes;
    int max_redirects = 10;

    static ServiceRoad from_environment();
};

// One request: `Accept: */*` always, the bearer header when a token is
// given (a secret header: the client drops it across origins and refuses it
// over plain http off loopback), and `Content-Type` with a body.
HttpRequest service_request(const ServiceRoad& road, std::string_view method, std::string_view path,
                            const SecretBytes* token = nullptr,
                            std::optional<std::string> body = std::nullopt);

// Sends; a failure before the status arrived is `send_prefix` + the client's
// text, a failure while the body arrives (or over the cap) is
// `unreadable_prefix` + the client's text.
Result<HttpResponse>
send_service_request(const HttpRequest& request, std::string_view send_prefix,
                     std::string_view unreadable_prefix = kUnreadableReplyText);

// The body as one JSON value ("Reponse Kelvanor illisible: " + the reader's
// text), then the status: outside 2xx, "Kelvanor a refuse la requete (401
// Unauthorized): " + the value written compact.
Result<json> read_service_reply(const HttpResponse& reply);

// Send and read, the step of every account command.
Result<json> send_desktop_api_request(const HttpRequest& request, std::string_view send_prefix);

// "/api/account/machines/" + id + `suffix`, the id in plain decimal.
std::string account_machine_path(std::uint64_t machine_id, std::string_view suffix = {});

} // namespace kelvanor
