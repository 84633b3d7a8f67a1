#pragma once
// The ledger's three page commands and the entry point of the receipt
// recorders. Each takes the one process-wide ledger lock around its whole
// load, append and save sequence, plus an advisory lock on the file so two
// running copies of the program never lose each other's entries.
#include "core/json_reader.hpp"
#include "core/poisoning_lock.hpp"
#include "core/result.hpp"
#include "evidence/evidence_claims.hpp"
#include "evidence/evidence_documents.hpp"
#include "evidence/evidence_tip.hpp"
#include "platform/app_handle.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelvanor {

// What the commands use of the world; tests hand in their own.
struct EvidenceLedgerEnv {
    // Broken once a fault escaped while it was held; it guards the tip.
    PoisoningLock<VerifiedEvidenceTip>* lock;
    const EvidenceClaimsArms* arms;
    std::function<std::uint64_t()> clock;
};

// The ledger's long-lived half: its lock with the verified tip it guards,
// and the claims arms installed for it. The composition holds one for the
// process; a test builds its own.
struct EvidenceLedgerState {
    PoisoningLock<VerifiedEvidenceTip> lock;
    EvidenceClaimsArms arms;

    // This lock and these arms with the wall clock; valid while `*this` is.
    EvidenceLedgerEnv env();
};

// Answers the append result's compact text, the command's reply as it goes
// to the page: written from the ledger's compact text that the tip keeps
// growing, so no copy of the ledger's tree is made for it.
Result<std::string> append_evidence_entry(const AppHandle& app,
                                          const AppendEvidenceRequest& request,
                                          const EvidenceLedgerEnv& env);
Result<json> get_evidence_ledger(const AppHandle& app, const EvidenceLedgerEnv& env);
// The same ledger's compact text, the page command's reply: taken from the
// tip when it stands, so a read makes no copy of the ledger's tree either.
Result<std::string> get_evidence_ledger_text(const AppHandle& app, const EvidenceLedgerEnv& env);
Result<json> clear_evidence_ledger(const AppHandle& app, const EvidenceLedgerEnv& env);

// For the receipt recorders, after they have checked their receipt and
// chosen its event type: appends under the lock and answers the append
// result. Unlike the page command it accepts the recorder-only event types.
Result<json> record_evidence_receipt(const AppHandle& app, std::string_view event_type,
                                     const json& receipt, const EvidenceLedgerEnv& env);

} // namespace kelvanor
