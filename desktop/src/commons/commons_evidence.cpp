/*
 * Turns a commons receipt into evidence, in two steps that meet in the ledger. Recording validates
 * the receipt and files it under an event type picked from its action. The claims function,
 * installed for both of those event types, validates again by itself and builds the claims
 * document. Neither step relies on the other having run.
 */
#include "commons/commons_evidence.hpp"

#include "commons/commons_receipt.hpp"
#include "evidence/evidence_claim_rules.hpp"
#include "evidence/evidence_claims.hpp"

namespace kelvanor {
namespace {

// These names serve both as the type a receipt is filed under and as the key its claims function
// is installed under, so both uses must keep sharing the constants.
constexpr std::string_view kExportEvent = "benchmark_commons_export_recorded";
constexpr std::string_view kRevocationEvent = "benchmark_commons_revocation_recorded";

} // namespace

Result<json> record_commons_evidence(const AppHandle& app, const json& receipt,
                                     const EvidenceLedgerEnv& env) {
    const CommonsReceiptRecord read = read_commons_receipt(receipt);
    // This check has to come before the dereference of the optional action below.
    TRY(validate_commons_receipt_record(receipt, read));
    const std::string& action = *read.action;
    // The choice below treats whatever is not "export" as a revocation, so another action must be
    // turned away here.
    if (action != "export" && action != "revoke")
        return fail("Action Benchmark Commons inconnue.");
    return record_evidence_receipt(app, action == "export" ? kExportEvent : kRevocationEvent,
                                   receipt, env);
}

Result<json> commons_evidence_claims(const json& receipt) {
    TRY(validate_commons_receipt(receipt));
    const std::string action = TRY(copy_enum_claim(
        text_claim(receipt, "/action"), {"export", "revoke"}, "Action Benchmark Commons"));
    const std::string decision =
        TRY(copy_enum_claim(text_claim(receipt, "/human_decision/status"),
                            {"explicitly_approved_in_native_ui", "explicitly_revoked_in_native_ui"},
                            "Decision Benchmark Commons"));
    // Values come from the receipt only through the copy helpers and the two checked enums. The
    // rest are literals, so a receipt carrying its own "network_sent": true still yields false.
    return json{
        {"actor", {{"kind", "human_operator"}, {"id", "local_owner"}}},
        {"workstack_id", nullptr},
        {"proof_level", action == "export" ? "signed_local_opt_in_export_receipt"
                                           : "signed_local_opt_in_revocation_receipt"},
        {"source_integrity_sha256", copy_claim(receipt, "/integrity/digest")},
        {"claims",
         {{"action", action},
          {"contribution_id", copy_member_claim(receipt, "contribution_id")},
          {"observation_sha256", copy_member_claim(receipt, "observation_sha256")},
          {"document_sha256", copy_member_claim(receipt, "document_sha256")},
          {"destination", copy_claim(receipt, "/file/destination")},
          {"filename", copy_claim(receipt, "/file/filename")},
          {"file_deleted", copy_flag_claim(receipt, "/file/deleted")},
          {"path_stored", false},
          {"network_sent", false},
          {"field_test_proof", false},
          {"community_verified", false},
          {"leaderboard_eligible", false},
          {"prompt_stored", false},
          {"model_output_stored", false},
          {"machine_key_stored", false}}},
        {"execution",
         {{"started", true},
          {"latency_ms", 0},
          {"api_cost_eur", 0},
          {"cost_status", "local_export_no_api_cost"}}},
        {"validation", {{"source_contract_valid", true}, {"independent_run_verification", true}}},
        {"human_decision", {{"status", decision}, {"native_ui", true}}},
    };
}

void install_commons_evidence_claims(EvidenceClaimsArms& arms) {
    // One function serves both types because it tells export from revocation by the receipt's
    // action, not by the event type.
    for (const std::string_view event_type : {kExportEvent, kRevocationEvent})
        arms.install(event_type, commons_evidence_claims);
}

} // namespace kelvanor
