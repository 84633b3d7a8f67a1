#include "evidence/evidence_ledger.hpp"

#include "core/clock.hpp"
#include "core/plain_text.hpp"
#include "core/program_log.hpp"
#include "core/state_file.hpp"
#include "evidence/evidence_append.hpp"
#include "evidence/evidence_claim_rules.hpp"
#include "evidence/evidence_storage.hpp"

#include <exception>
#include <string>

namespace kelvanor {
namespace {

constexpr std::string_view kLockUnavailable = "Verrou Evidence Ledger indisponible.";

// Runs `body` under the ledger lock. A fault that escapes it leaves the lock
// broken, so a half-done load, append or save is never built upon; the caller
// gets the lock's text either way.
Result<json> under_ledger_lock(PoisoningLock<>& lock, const std::function<Result<json>()>& body) {
    try {
        auto out = lock.with_lock([&](std::monostate&) { return body(); });
        if (!out)
            return fail(std::string(kLockUnavailable));
        return std::move(*out);
    } catch (...) {
        log_fault("an evidence ledger operation ended with an exception");
        return fail(std::string(kLockUnavailable));
    }
}

// The in-process lock is taken first; the file lock is taken inside it, so
// it is never waited for by two threads of this process at once.
Result<json> with_file_lock(const AppHandle& app,
                            const std::function<Result<json>(const std::filesystem::path&)>& body) {
    auto path = TRY(evidence_ledger_path(app));
    auto file_lock = StateFileLock::acquire(path);
    if (!file_lock)
        return fail("Verrouillage du fichier Evidence Ledger impossible: " +
                    file_lock.error().message());
    return body(path);
}

Result<json> append_under_lock(const AppHandle& app, std::string_view event_type,
                               const json& source, const EvidenceLedgerEnv& env) {
    return under_ledger_lock(*env.lock, [&]() -> Result<json> {
        return with_file_lock(app, [&](const std::filesystem::path& path) -> Result<json> {
            // One clock reading serves the entry, the ledger times and the id seed.
            const std::uint64_t now = env.clock();
            // The load verifies the whole chain; the append checks only what
            // it adds, so the chain is walked once.
            auto ledger = TRY(load_evidence_ledger(path, now));
            auto outcome = TRY(append_to_verified_evidence_ledger(std::move(ledger), event_type,
                                                                  source, now, *env.arms));
            if (outcome.appended)
                TRY(write_verified_evidence_ledger(path, outcome.ledger));
            return evidence_append_result(outcome.appended, std::move(outcome.ledger));
        });
    });
}

} // namespace

EvidenceLedgerEnv EvidenceLedgerState::env() {
    return {&lock, &arms, [] { return now_ms(); }};
}

Result<json> append_evidence_entry(const AppHandle& app, const AppendEvidenceRequest& request,
                                   const EvidenceLedgerEnv& env) {
    if (request.schema != kEvidenceAppendRequestSchema)
        return fail("Contrat d'ajout Evidence Ledger invalide.");
    const std::string_view event_type = trim_white_space(request.event_type);
    if (is_recorder_only_event_type(event_type))
        return fail("Ce type de preuve est enregistre uniquement par l'application.");
    return append_under_lock(app, event_type, request.source_document, env);
}

Result<json> get_evidence_ledger(const AppHandle& app, const EvidenceLedgerEnv& env) {
    return under_ledger_lock(*env.lock, [&]() -> Result<json> {
        return with_file_lock(app, [&](const std::filesystem::path& path) {
            return load_evidence_ledger(path, env.clock());
        });
    });
}

Result<json> clear_evidence_ledger(const AppHandle& app, const EvidenceLedgerEnv& env) {
    return under_ledger_lock(*env.lock, [&]() -> Result<json> {
        return with_file_lock(app, [&](const std::filesystem::path& path) -> Result<json> {
            TRY(reset_evidence_ledger_files(path));
            return new_evidence_ledger(env.clock());
        });
    });
}

Result<json> record_evidence_receipt(const AppHandle& app, std::string_view event_type,
                                     const json& receipt, const EvidenceLedgerEnv& env) {
    return append_under_lock(app, event_type, receipt, env);
}

} // namespace kelvanor
