#include "evidence/local_action_claims.hpp"

#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_claim_rules.hpp"
#include "evidence/local_action_receipt.hpp"

namespace kelvanor {

Result<json> local_action_claims(const json& receipt) {
    TRY(validate_local_action_receipt(receipt));
    const json* started_value = find_json_pointer(receipt, "/execution/started");
    const bool started = started_value && started_value->is_boolean() && started_value->get<bool>();

    const std::string action = TRY(
        copy_enum_claim(receipt, "/action", {"install_model", "benchmark_model", "export_report"},
                        "Action locale"));
    const std::string state = TRY(copy_enum_claim(
        receipt, "/state", {"completed", "failed", "rejected"}, "Etat Action Lane"));
    const std::string decision = TRY(
        copy_enum_claim(receipt, "/human_decision/status",
                        {"explicitly_approved_in_native_ui", "explicitly_rejected_in_native_ui"},
                        "Decision humaine Action Lane"));

    const json* consumed = find_json_pointer(receipt, "/capability/consumed_at_ms");
    const json* elapsed = find_json_pointer(receipt, "/execution/elapsed_ms");
    json result = claims_result_head(
        started ? component_actor("local_action_lane") : local_owner_actor(), nullptr,
        started ? "signed_local_action_execution_receipt" : "signed_local_action_human_decision",
        receipt);
    result.update(json{
        {"claims",
         {{"request_id", copy_member_claim(receipt, "request_id")},
          {"session_id_sha256", copy_member_claim(receipt, "session_id_sha256")},
          {"client_id", copy_member_claim(receipt, "client_id")},
          {"action", action},
          {"state", state},
          {"plan_sha256", copy_member_claim(receipt, "plan_sha256")},
          {"target", copy_member_claim(receipt, "target")},
          {"success", copy_flag_claim(receipt, "/execution/success")},
          {"capability_issued", copy_flag_claim(receipt, "/capability/issued")},
          {"capability_consumed", consumed != nullptr && !consumed->is_null()},
          {"capability_secret_stored", false},
          {"raw_prompt_stored", false},
          {"raw_model_output_stored", false},
          {"export_content_stored", false}}},
        // The elapsed time is copied as the receipt holds it, of any type;
        // the claims size cap bounds what it can carry.
        {"execution",
         {{"started", started},
          {"latency_ms", elapsed ? *elapsed : json(0u)},
          {"api_cost_eur", 0u},
          {"cost_status", started ? "local_action_no_api_cost" : "not_incurred"}}},
        {"validation",
         {{"source_contract_valid", true}, {"independent_run_verification", started}}},
        {"human_decision", {{"status", decision}, {"native_ui", true}}},
    });
    return result;
}

} // namespace kelvanor
