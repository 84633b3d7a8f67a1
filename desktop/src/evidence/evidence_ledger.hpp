#pragma once
// The ledger's three page commands and the entry point of the receipt
// recorders. Each takes the one process-wide ledger lock around its whole
// load, append and save sequence, plus an advisory lock on the file so two
// running copies of the program never lose each other's entries.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_claims.hpp"
#include "evidence/evidence_documents.hpp"
#include "platform/app_handle.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

namespace kelvanor {

// A mutex that stays unusable once a fault (an exception) escaped while it
// was held, so a half-done load, append or save is never built upon.
class PoisoningLock {
  public:
    // Runs `body` under the lock; answers "Verrou Evidence Ledger
    // indisponible." when the lock is poisoned, or becomes so during `body`.
    Result<json> run(const std::function<Result<json>()>& body);
    bool poisoned() const { return poisoned_.load(); }

  private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
};

// What the commands use of the world; tests hand in their own.
struct EvidenceLedgerEnv {
    PoisoningLock* lock;
    const EvidenceClaimsArms* arms;
    std::function<std::uint64_t()> clock;
};

// The process's lock, arms and wall clock.
EvidenceLedgerEnv default_evidence_ledger_env();

Result<json> append_evidence_entry(const AppHandle& app, const AppendEvidenceRequest& request,
                                   const EvidenceLedgerEnv& env = default_evidence_ledger_env());
Result<json> get_evidence_ledger(const AppHandle& app,
                                 const EvidenceLedgerEnv& env = default_evidence_ledger_env());
Result<json> clear_evidence_ledger(const AppHandle& app,
                                   const EvidenceLedgerEnv& env = default_evidence_ledger_env());

// For the receipt recorders, after they have checked their receipt and
// chosen its event type: appends under the lock and answers the append
// result. Unlike the page command it accepts the recorder-only event types.
Result<json> record_evidence_receipt(const AppHandle& app, std::string_view event_type,
                                     const json& receipt,
                                     const EvidenceLedgerEnv& env = default_evidence_ledger_env());

} // namespace kelvanor
