/*
 * Takes a report from the page's JSON to the service: from_value checks it, feedback_body shapes
 * it, and send_feedback_with_token adds the stored token and posts it.
 */
#include "account/feedback.hpp"

#include "account/desktop_auth.hpp"
#include "core/build_info.hpp"
#include "core/canonical_json.hpp"

namespace kelvanor {

// The numbers are places in the array form. Only `message` is required; an absent `compatibility`
// or `context` becomes JSON null.
Result<FeedbackRequest> FeedbackRequest::from_value(const json& value) {
    auto record = TRY(RecordReader::open(value, "FeedbackRequest", 6));
    FeedbackRequest request;
    request.machine_id = TRY(record.optional<std::uint64_t>(0, "machine_id"));
    request.category = TRY(record.optional<std::string>(1, "category"));
    request.message = TRY(record.required<std::string>(2, "message"));
    request.scan = TRY(record.optional<MachineScan>(3, "scan"));
    request.compatibility = TRY(record.optional<json>(4, "compatibility")).value_or(nullptr);
    request.context = TRY(record.optional<json>(5, "context")).value_or(nullptr);
    return request;
}

// All seven keys are present whatever was given: with only a message, the category is "detection",
// the context is {} and the scan, verdict and machine id are null.
json feedback_body(const FeedbackRequest& request, std::string_view app_version) {
    return {
        {"app_version", app_version},
        {"category", request.category.value_or("detection")},
        {"compatibility", request.compatibility},
        {"context", request.context.is_null() ? json::object() : request.context},
        {"machine_id", request.machine_id ? json(*request.machine_id) : json(nullptr)},
        {"message", request.message},
        {"scan", request.scan ? machine_scan_to_value(*request.scan) : json(nullptr)},
    };
}

Result<json> send_feedback_with_token(const ServiceRoad& road,
                                      const std::filesystem::path& data_dir,
                                      const FeedbackRequest& request) {
    // Loaded first, so without a link nothing is built or sent.
    const SecretBytes token = TRY(load_desktop_token(data_dir, kMissingTokenText));
    const json body = feedback_body(request, app_build_info().app_version);
    return send_desktop_api_request(
        service_request(road, "POST", "/api/desktop/feedback", &token, canonical_text(body)),
        "Impossible d'envoyer le feedback beta: ");
}

} // namespace kelvanor
