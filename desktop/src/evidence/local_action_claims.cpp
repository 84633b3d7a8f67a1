/*
 * Turns a receipt into the blocks an append needs: who acted, how strong the proof is, what is
 * claimed, and how the action ran. The receipt is read into a record, the record is checked, and
 * the blocks are then filled from it. The check has to come first, because later lines rely on
 * what it has already refused. A failure at any step returns its error and no partial claims.
 */
#include "evidence/local_action_claims.hpp"

#include "evidence/evidence_claim_rules.hpp"
#include "evidence/local_action_receipt.hpp"

namespace kelvanor {

Result<json> local_action_claims(const json& source) {
    const LocalActionReceiptRecord receipt = read_local_action_receipt(source);
    TRY(check_local_action_receipt(receipt, source));
    // The check has refused a receipt without a boolean here, so the dereference has a value.
    const bool started = *receipt.started;

    const std::string action = TRY(copy_enum_claim(
        receipt.action, {"install_model", "benchmark_model", "export_report"}, "Action locale"));
    const std::string state = TRY(
        copy_enum_claim(receipt.state, {"completed", "failed", "rejected"}, "Etat Action Lane"));
    const std::string decision = TRY(copy_enum_claim(
        receipt.decision, {"explicitly_approved_in_native_ui", "explicitly_rejected_in_native_ui"},
        "Decision humaine Action Lane"));

    json result = claims_result_head(
        started ? component_actor("local_action_lane") : local_owner_actor(), nullptr,
        started ? "signed_local_action_execution_receipt" : "signed_local_action_human_decision",
        receipt.declared_digest);
    // The four stored flags can be written as false because the check requires the receipt's
    // matching flags to be false. Consumption is judged by presence: "soon" on a rejection gives
    // true.
    result.update(json{
        {"claims",
         {{"request_id", receipt.request_id},
          {"session_id_sha256", text_or_null(receipt.session_id_sha256)},
          {"client_id", receipt.client_id},
          {"action", action},
          {"state", state},
          {"plan_sha256", text_or_null(receipt.plan_sha256)},
          {"target", receipt.target},
          {"success", receipt.success},
          {"capability_issued", receipt.capability_issued},
          {"capability_consumed", receipt.consumed_at_present},
          {"capability_secret_stored", false},
          {"raw_prompt_stored", false},
          {"raw_model_output_stored", false},
          {"export_content_stored", false}}},
        // The elapsed time is copied as the receipt holds it, of any type;
        // the claims size cap bounds what it can carry.
        {"execution",
         {{"started", started},
          {"latency_ms", receipt.elapsed_ms},
          {"api_cost_eur", 0u},
          {"cost_status", started ? "local_action_no_api_cost" : "not_incurred"}}},
        {"validation",
         {{"source_contract_valid", true}, {"independent_run_verification", started}}},
        {"human_decision", {{"status", decision}, {"native_ui", true}}},
    });
    return result;
}

} // namespace kelvanor
