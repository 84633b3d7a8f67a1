/*
 * Decides whether a receipt is acceptable and files it in the ledger under the event type its
 * started value calls for. Reading turns the document into a record, and the check judges that
 * record before turning to the document for its integrity block. Recording goes through the same
 * check, so a refused receipt does not reach the ledger.
 */
#include "evidence/local_action_receipt.hpp"

#include "evidence/evidence_claim_rules.hpp"
#include "evidence/evidence_verification.hpp"

namespace kelvanor {
namespace {

// Each digest is tested for presence before it is dereferenced. Upper-case hex passes, while 63
// characters do not.
bool meets_contract(const LocalActionReceiptRecord& receipt) {
    const auto& action = receipt.action;
    const auto& state = receipt.state;
    return receipt.schema == kLocalActionReceiptSchema &&
           receipt.contract_version == kLocalActionContractVersion &&
           (action == "install_model" || action == "benchmark_model" ||
            action == "export_report") &&
           (state == "completed" || state == "failed" || state == "rejected") &&
           receipt.plan_sha256 && is_hex_digest(*receipt.plan_sha256) &&
           receipt.session_id_sha256 && is_hex_digest(*receipt.session_id_sha256) &&
           json_flags_hold(receipt.flags);
}

} // namespace

Result<void> check_local_action_receipt(const LocalActionReceiptRecord& record,
                                        const json& receipt) {
    if (!meets_contract(record))
        return fail("Recu Local Action Lane non conforme.");
    if (!record.started)
        return fail("Etat execution Local Action Lane absent.");
    // A run needs a whole-number consumption time, so 1.5e12 fails. A rejection's consumption time
    // is not examined here.
    if (*record.started) {
        if (!(record.state == "completed" || record.state == "failed") ||
            record.decision != "explicitly_approved_in_native_ui" || !record.consumed_at_ms)
            return fail("Execution Local Action Lane non prouvee.");
    } else if (record.state != "rejected" ||
               record.decision != "explicitly_rejected_in_native_ui") {
        return fail("Decision Local Action Lane non prouvee.");
    }
    // Coming last, a stale digest is reported only when the contents are otherwise acceptable.
    TRY(check_evidence_integrity(receipt, "du recu Local Action Lane"));
    return {};
}

Result<void> validate_local_action_receipt(const json& receipt) {
    return check_local_action_receipt(read_local_action_receipt(receipt), receipt);
}

Result<json> record_local_action_evidence(const AppHandle& app, const json& receipt,
                                          const EvidenceLedgerEnv& env) {
    // Checked before the lock: a malformed receipt never waits for it, and
    // reports its own fault even when the lock is broken.
    const LocalActionReceiptRecord record = read_local_action_receipt(receipt);
    TRY(check_local_action_receipt(record, receipt));
    // The event type is derived here and not taken from the caller, so a receipt cannot be filed
    // under the other type by this route.
    return record_evidence_receipt(
        app, *record.started ? "local_action_execution_recorded" : "local_action_decision_recorded",
        receipt, env);
}

} // namespace kelvanor
