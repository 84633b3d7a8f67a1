/*
 * Builds the sealed JSON record of a lane request and cuts an action's full result down to a fixed
 * list of members. An execution's result is first summarised here, and the receipt later copies
 * whatever summary the request holds. Both sides rest on the name lists below and on copy_members,
 * which gives each action a constant shape by writing null for what is absent. The seal is applied
 * last, over the finished document, so nothing may be added to a receipt afterwards.
 */
#include "lane/lane_receipts.hpp"

#include "core/json_pointer_lookup.hpp"
#include "core/random_id.hpp"
#include "core/sha256.hpp"
#include "evidence/evidence_verification.hpp"
#include "lane/local_action_plan.hpp"

#include <array>
#include <span>

namespace kelvanor {
namespace {

using Members = std::span<const std::string_view>;

// These lists decide what leaves the plan or the result: a member not named here is dropped
// without notice, so adding a name makes that value part of the receipts.
constexpr std::array<std::string_view, 2> kModelTarget = {"model", "runtime"};
constexpr std::array<std::string_view, 4> kExportTarget = {"format", "filename", "destination",
                                                           "content_sha256"};
constexpr std::array<std::string_view, 6> kBenchmarkSummary = {"model",
                                                               "elapsed_ms",
                                                               "estimated_tokens_per_second",
                                                               "measurement_source",
                                                               "runtime_gpu_offload_percent",
                                                               "runtime_processor"};
constexpr std::array<std::string_view, 2> kInstallSummary = {"model", "elapsed_ms"};
constexpr std::array<std::string_view, 5> kExportSummary = {"format", "filename", "destination",
                                                            "content_sha256", "bytes_written"};

// Each listed member of `source` (null when absent or when `source` is no
// object), copied with its JSON type.
void copy_members(json& into, const json& source, Members members) {
    // The value starts as null and is replaced only when found, so the key is written either way.
    // A source that is the text "not an object" therefore gives model null and elapsed_ms null for
    // an install.
    for (const std::string_view name : members) {
        json value = nullptr;
        if (source.is_object())
            if (const auto it = source.find(std::string(name)); it != source.end())
                value = *it;
        into[std::string(name)] = std::move(value);
    }
}

// A known action whose plan has no target gives an object of nulls, while an unknown action gives
// a plain null. The parsed plan is held in a local because source refers to its target.
json target_summary(const LocalActionRequest& request) {
    const LocalActionPlanRecord plan = read_local_action_plan(request.plan);
    static const json kNoTarget;
    const json& source = plan.target ? *plan.target : kNoTarget;
    json summary = json::object();
    if (request.action == "install_model" || request.action == "benchmark_model")
        copy_members(summary, source, kModelTarget);
    else if (request.action == "export_report")
        copy_members(summary, source, kExportTarget);
    else
        return nullptr;
    return summary;
}

// Keeps "not yet" as JSON null, so that it cannot be mistaken for a time of 0.
json optional_time(const std::optional<std::uint64_t>& time) {
    return time ? json(*time) : json(nullptr);
}

// Only the times are taken from the capability. With none on the request, issued is false and all
// three times are null; one issued but not yet used has a null consumed_at_ms alone.
json capability_block(const LocalActionRequest& request) {
    const auto& capability = request.capability;
    return {
        {"issued", capability.has_value()},
        {"issued_at_ms", capability ? json(capability->issued_at_ms) : json(nullptr)},
        {"expires_at_ms", capability ? json(capability->expires_at_ms) : json(nullptr)},
        {"consumed_at_ms", capability ? optional_time(capability->consumed_at_ms) : json(nullptr)},
        {"secret_stored", false},
        {"secret_exposed", false}};
}

// Read from the stored result and not from the request's state; a request without a result counts
// as not successful.
bool result_success(const LocalActionRequest& request) {
    return request.result && json_bool_is(find_json_member(*request.result, "success"), true);
}

} // namespace

Result<json> build_local_action_receipt(const LocalActionRequest& request, bool started,
                                        std::uint64_t elapsed_ms) {
    // The session id appears only as its SHA-256, which lets a holder of the id match a receipt
    // without the receipt revealing it. started and elapsed_ms come from the caller, whereas both
    // native_ui flags are derived from the channel recorded on the request. The privacy flags are
    // constants, so they must be looked at again if a list above gains a member.
    json receipt = {
        {"schema", "kelvanor.local_action_receipt.v0"},
        {"contract_version", kLaneContractVersion},
        {"receipt_id", random_id("lar-", 12)},
        {"request_id", request.request_id},
        {"session_id_sha256", sha256_hex(request.session_id)},
        {"client_id", request.client_id},
        {"action", request.action},
        {"state", request_state_name(request.state)},
        {"plan_sha256", request.plan_sha256},
        {"target", target_summary(request)},
        {"capability", capability_block(request)},
        {"human_decision",
         {{"status", request.human_decision},
          {"channel", request.decision_channel},
          {"native_ui", request.decision_channel == "os_native_dialog"}}},
        {"execution",
         {{"started", started},
          {"success", result_success(request)},
          {"elapsed_ms", elapsed_ms},
          {"confirmation_channel", request.execution_confirmation_channel},
          {"native_ui_confirmed", request.execution_confirmation_channel == "os_native_dialog"}}},
        {"result", request.result ? *request.result : json(nullptr)},
        {"privacy",
         {{"raw_source_stored", false},
          {"raw_prompt_stored", false},
          {"raw_model_output_stored", false},
          {"credentials_stored", false},
          {"export_content_stored", false},
          {"capability_secret_stored", false}}},
    };
    // The seal covers each member set above, the random receipt id included, so two receipts of
    // one unchanged request carry different digests.
    return seal_evidence_document(std::move(receipt));
}

// success is the caller's verdict; a success member inside full_result is not consulted, since no
// list names it. An action outside the three known ones, such as "delete_model", keeps success
// alone.
json summarise_local_action_result(std::string_view action, bool success, json full_result) {
    json summary = {{"success", success}};
    if (action == "benchmark_model")
        copy_members(summary, full_result, kBenchmarkSummary);
    else if (action == "install_model")
        copy_members(summary, full_result, kInstallSummary);
    else if (action == "export_report")
        copy_members(summary, full_result, kExportSummary);
    return summary;
}

} // namespace kelvanor
