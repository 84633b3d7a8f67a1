#pragma once
// The board observer: one read-only GET of a Planka board with the user's
// API key, the reply held under 8 MiB, digested raw, then mapped to a board
// snapshot. Nothing is written to the board, nothing is kept, and the key
// goes nowhere but the request's X-Api-Key header: it is in no result, error
// or log line.
#include "core/json_decode.hpp"
#include "core/result.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct ObservePlankaBoardRequest {
    std::string schema;
    std::string adapter;
    std::string instance_url;
    std::string board_id;
    std::string api_key;
    std::optional<std::uint64_t> timeout_seconds;

    // An object (other keys ignored) or an array of the six values in order.
    static Result<ObservePlankaBoardRequest> from_value(const json& value);
};

inline constexpr std::size_t kPlankaReplyBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kBoardObserverUserAgent =
    "Kelvanor-Local-Tarvelo/0.1.2 BoardObserver/1";

// The trimmed key (a view into `api_key`): 1 to 1024 bytes, no CR or LF.
Result<std::string_view> validate_planka_api_key(std::string_view api_key);

struct PlankaBoardAddress {
    std::string board_url;    // the API base, "/boards/" and the id
    std::string instance_url; // origin and path without "/api" or a final "/"
};

// HTTPS (plain http to this machine only), no credentials, no query or
// fragment; "/api" appended to the path unless it already ends with it.
Result<PlankaBoardAddress> normalize_planka_api_base(std::string_view instance_url,
                                                     std::string_view board_id);

// The whole exchange's time limit: 12 s by default, else clamped to 3..30 s.
std::chrono::seconds board_observer_timeout(std::optional<std::uint64_t> timeout_seconds);

// Lower-case hexadecimal SHA-256 of the raw reply bytes.
std::string board_response_sha256(std::string_view body);

std::string board_observer_client_error();

// The result document around `snapshot`, members in their declared order.
std::string serialize_board_observer_result(const json& snapshot);

// The whole command: checks, the one GET, the snapshot; the result document
// as JSON text or one French error.
Result<std::string> observe_planka_board(const ObservePlankaBoardRequest& request);

} // namespace kelvanor
