#include "evidence/local_action_receipt.hpp"

#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_claim_rules.hpp"
#include "evidence/evidence_verification.hpp"

#include <initializer_list>

namespace kelvanor {
namespace {

bool string_is(const json& receipt, std::string_view pointer,
               std::initializer_list<std::string_view> words) {
    const json* value = find_json_pointer(receipt, pointer);
    if (!value || !value->is_string())
        return false;
    for (const auto word : words) {
        if (value->get_ref<const std::string&>() == word)
            return true;
    }
    return false;
}

bool is_hex_at(const json& receipt, std::string_view pointer) {
    const json* value = find_json_pointer(receipt, pointer);
    return value && value->is_string() && is_hex_digest(value->get_ref<const std::string&>());
}

bool is_count(const json* value) {
    return value && (value->is_number_unsigned() ||
                     (value->is_number_integer() && value->get<std::int64_t>() >= 0));
}

bool meets_contract(const json& receipt) {
    if (!string_is(receipt, "/schema", {kLocalActionReceiptSchema}) ||
        !string_is(receipt, "/contract_version", {kLocalActionContractVersion}) ||
        !string_is(receipt, "/action", {"install_model", "benchmark_model", "export_report"}) ||
        !string_is(receipt, "/state", {"completed", "failed", "rejected"}) ||
        !is_hex_at(receipt, "/plan_sha256") || !is_hex_at(receipt, "/session_id_sha256"))
        return false;
    for (const std::string_view flag :
         {"/privacy/raw_source_stored", "/privacy/raw_prompt_stored",
          "/privacy/raw_model_output_stored", "/privacy/credentials_stored",
          "/privacy/export_content_stored", "/privacy/capability_secret_stored",
          "/capability/secret_stored", "/capability/secret_exposed"}) {
        if (!json_is_false(receipt, flag))
            return false;
    }
    return true;
}

} // namespace

Result<void> validate_local_action_receipt(const json& receipt) {
    if (!meets_contract(receipt))
        return fail("Recu Local Action Lane non conforme.");
    const json* started = find_json_pointer(receipt, "/execution/started");
    if (!started || !started->is_boolean())
        return fail("Etat execution Local Action Lane absent.");
    if (started->get<bool>()) {
        if (!string_is(receipt, "/state", {"completed", "failed"}) ||
            !string_is(receipt, "/human_decision/status", {"explicitly_approved_in_native_ui"}) ||
            !is_count(find_json_pointer(receipt, "/capability/consumed_at_ms")))
            return fail("Execution Local Action Lane non prouvee.");
    } else if (!string_is(receipt, "/state", {"rejected"}) ||
               !string_is(receipt, "/human_decision/status",
                          {"explicitly_rejected_in_native_ui"})) {
        return fail("Decision Local Action Lane non prouvee.");
    }
    TRY(check_evidence_integrity(receipt, "du recu Local Action Lane"));
    return {};
}

Result<json> record_local_action_evidence(const AppHandle& app, const json& receipt,
                                          const EvidenceLedgerEnv& env) {
    // Checked before the lock: a malformed receipt never waits for it, and
    // reports its own fault even when the lock is broken.
    TRY(validate_local_action_receipt(receipt));
    const bool started = find_json_pointer(receipt, "/execution/started")->get<bool>();
    return record_evidence_receipt(
        app, started ? "local_action_execution_recorded" : "local_action_decision_recorded",
        receipt, env);
}

} // namespace kelvanor
