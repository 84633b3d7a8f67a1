/*
 * Turns JSON values into typed request records. Each from_value opens the value with a
 * RecordReader, stating the record's name and its number of fields, then takes the fields one by
 * one by index and key. TRY returns the first failure to the caller, so a record is built only
 * once all of its fields have decoded. Only the shape is settled here: schema texts, digests and
 * confirmation flags are passed on as received, and a flag that is false decodes just as well as
 * one that is true.
 */
#include "commons/commons_requests.hpp"

#include "core/json_decode.hpp"

namespace kelvanor {

// The indexes run from 0 to one less than the count given to open, here 0 to 4 for 5 fields.
// Adding a field means changing the count, the index and the final initializer together.
Result<PrepareContributionRequest> PrepareContributionRequest::from_value(const json& value) {
    const auto in = TRY(RecordReader::open(value, "PrepareContributionRequest", 5));
    auto schema = TRY(in.required<std::string>(0, "schema"));
    // The scan and the benchmark are whole nested records, so a fault inside either one also ends
    // this call through TRY.
    auto scan = TRY(in.required<MachineScan>(1, "scan"));
    auto benchmark = TRY(in.required<BenchmarkResult>(2, "benchmark"));
    auto runtime = TRY(in.required<std::string>(3, "runtime"));
    auto destination = TRY(in.required<std::string>(4, "destination"));
    // The values are matched to the members by position. Runtime and destination are both strings,
    // so exchanging them would still compile.
    return PrepareContributionRequest{std::move(schema), std::move(scan), std::move(benchmark),
                                      std::move(runtime), std::move(destination)};
}

Result<ApproveContributionRequest> ApproveContributionRequest::from_value(const json& value) {
    const auto in = TRY(RecordReader::open(value, "ApproveContributionRequest", 5));
    auto schema = TRY(in.required<std::string>(0, "schema"));
    auto request_id = TRY(in.required<std::string>(1, "request_id"));
    auto plan_sha256 = TRY(in.required<std::string>(2, "plan_sha256"));
    // The two acknowledgements are separate required fields, so leaving one out is a decoding
    // error and does not read as false.
    auto privacy_acknowledged = TRY(in.required<bool>(3, "privacy_acknowledged"));
    auto not_field_proof_acknowledged = TRY(in.required<bool>(4, "not_field_proof_acknowledged"));
    return ApproveContributionRequest{std::move(schema), std::move(request_id),
                                      std::move(plan_sha256), std::move(privacy_acknowledged),
                                      std::move(not_field_proof_acknowledged)};
}

Result<RotatePseudonymRequest> RotatePseudonymRequest::from_value(const json& value) {
    const auto in = TRY(RecordReader::open(value, "RotatePseudonymRequest", 2));
    auto schema = TRY(in.required<std::string>(0, "schema"));
    auto confirmed_in_native_ui = TRY(in.required<bool>(1, "confirmed_in_native_ui"));
    return RotatePseudonymRequest{std::move(schema), std::move(confirmed_in_native_ui)};
}

// Uses the same request_id and plan_sha256 keys as the approval, without the acknowledgements.
Result<ExportContributionRequest> ExportContributionRequest::from_value(const json& value) {
    const auto in = TRY(RecordReader::open(value, "ExportContributionRequest", 3));
    auto schema = TRY(in.required<std::string>(0, "schema"));
    auto request_id = TRY(in.required<std::string>(1, "request_id"));
    auto plan_sha256 = TRY(in.required<std::string>(2, "plan_sha256"));
    return ExportContributionRequest{std::move(schema), std::move(request_id),
                                     std::move(plan_sha256)};
}

// The contribution is named by id and document digest together, the same pair that
// require_commons_export looks up.
Result<RevokeContributionRequest> RevokeContributionRequest::from_value(const json& value) {
    const auto in = TRY(RecordReader::open(value, "RevokeContributionRequest", 4));
    auto schema = TRY(in.required<std::string>(0, "schema"));
    auto contribution_id = TRY(in.required<std::string>(1, "contribution_id"));
    auto document_sha256 = TRY(in.required<std::string>(2, "document_sha256"));
    auto confirmed_in_native_ui = TRY(in.required<bool>(3, "confirmed_in_native_ui"));
    return RevokeContributionRequest{std::move(schema), std::move(contribution_id),
                                     std::move(document_sha256), std::move(confirmed_in_native_ui)};
}

// Has the same four fields as RevokeContributionRequest but stays a type of its own, so the
// compiler keeps a network revocation from being passed where a local one is expected.
Result<RevokeContributionNetworkRequest>
RevokeContributionNetworkRequest::from_value(const json& value) {
    const auto in = TRY(RecordReader::open(value, "RevokeContributionNetworkRequest", 4));
    auto schema = TRY(in.required<std::string>(0, "schema"));
    auto contribution_id = TRY(in.required<std::string>(1, "contribution_id"));
    auto document_sha256 = TRY(in.required<std::string>(2, "document_sha256"));
    auto confirmed_in_native_ui = TRY(in.required<bool>(3, "confirmed_in_native_ui"));
    return RevokeContributionNetworkRequest{std::move(schema), std::move(contribution_id),
                                            std::move(document_sha256),
                                            std::move(confirmed_in_native_ui)};
}

Result<SubmitContributionNetworkRequest>
SubmitContributionNetworkRequest::from_value(const json& value) {
    const auto in = TRY(RecordReader::open(value, "SubmitContributionNetworkRequest", 7));
    auto schema = TRY(in.required<std::string>(0, "schema"));
    // The one numeric field among these requests' own members; it is decoded as an unsigned 64-bit
    // integer, not as text.
    auto machine_id = TRY(in.required<std::uint64_t>(1, "machine_id"));
    auto contribution_id = TRY(in.required<std::string>(2, "contribution_id"));
    auto document_sha256 = TRY(in.required<std::string>(3, "document_sha256"));
    auto confirmed_in_native_ui = TRY(in.required<bool>(4, "confirmed_in_native_ui"));
    auto privacy_reviewed = TRY(in.required<bool>(5, "privacy_reviewed"));
    auto not_field_proof_acknowledged = TRY(in.required<bool>(6, "not_field_proof_acknowledged"));
    // Three flags of the same type close the list, so their order here must follow the members:
    // confirmation, privacy review, then the field-proof acknowledgement.
    return SubmitContributionNetworkRequest{std::move(schema),
                                            std::move(machine_id),
                                            std::move(contribution_id),
                                            std::move(document_sha256),
                                            std::move(confirmed_in_native_ui),
                                            std::move(privacy_reviewed),
                                            std::move(not_field_proof_acknowledged)};
}

} // namespace kelvanor
