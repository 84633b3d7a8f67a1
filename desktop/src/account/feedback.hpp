#pragma once
// A tester's report ("Retour test") sent to the account with what the page
// shows: the scan, the verdict and a small context record.
#include "account/service_road.hpp"
#include "core/json_decode.hpp"
#include "machine/machine_scan.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvanor {

struct FeedbackRequest {
    std::optional<std::uint64_t> machine_id;
    std::optional<std::string> category;
    std::string message;
    std::optional<MachineScan> scan;
    json compatibility; // null for none
    json context;       // null for none

    // An object by key (other keys ignored) or an array of the six fields.
    static Result<FeedbackRequest> from_value(const json& value);
};

// The body, keys in byte order at every depth, the scan's included.
json feedback_body(const FeedbackRequest& request, std::string_view app_version);

Result<json> send_feedback_with_token(const ServiceRoad& road,
                                      const std::filesystem::path& data_dir,
                                      const FeedbackRequest& request);

} // namespace kelvanor
