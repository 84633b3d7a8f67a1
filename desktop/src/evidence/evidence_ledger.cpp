#include "evidence/evidence_ledger.hpp"

#include "core/clock.hpp"
#include "core/plain_text.hpp"
#include "core/program_log.hpp"
#include "evidence/evidence_append.hpp"
#include "evidence/evidence_claim_rules.hpp"
#include "evidence/evidence_storage.hpp"
#include "platform/state_file.hpp"

#include <exception>
#include <string>

namespace kelvanor {
namespace {

constexpr std::string_view kLockUnavailable = "Verrou Evidence Ledger indisponible.";

// Runs `body` under the ledger lock. A fault that escapes it leaves the lock
// broken, so a half-done load, append or save is never built upon; the caller
// gets the lock's text either way.
template <class Reply>
Result<Reply> under_ledger_lock(PoisoningLock<VerifiedEvidenceTip>& lock,
                                const std::function<Result<Reply>(VerifiedEvidenceTip&)>& body) {
    try {
        auto out = lock.with_lock([&](VerifiedEvidenceTip& tip) { return body(tip); });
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
template <class Reply>
Result<Reply>
with_file_lock(const AppHandle& app,
               const std::function<Result<Reply>(const std::filesystem::path&)>& body) {
    auto path = TRY(evidence_ledger_path(app));
    auto file_lock = StateFileLock::acquire(path);
    if (!file_lock)
        return fail("Verrouillage du fichier Evidence Ledger impossible: " +
                    file_lock.error().message());
    return body(path);
}

// A read's answer, from the verified ledger and, when the tip holds them,
// its texts.
template <class Reply>
using ReadAnswer = std::function<Result<Reply>(const json& ledger, const EvidenceLedgerGrowth*)>;

// Answers from the ledger the file holds, its whole chain checked: the tip
// when the file still shows the tip's stamp, else the file loaded and
// checked, which the tip then stands for. A load that changed the file (a
// migration, a backup put back) or a file that changed while it was read
// leaves no tip, so the next use reads it again.
template <class Reply>
Result<Reply> read_verified_ledger(const std::filesystem::path& path, std::uint64_t now,
                                   VerifiedEvidenceTip& tip, const ReadAnswer<Reply>& answer) {
    const auto before = evidence_file_stamp(path);
    if (const json* standing = tip.standing_for(before))
        return answer(*standing, tip.growth ? &*tip.growth : nullptr);
    tip.forget();
    auto read = TRY(load_evidence_ledger_read(path, now));
    const auto after = evidence_file_stamp(path);
    if (!before || after != before)
        return answer(read.ledger, nullptr);
    // Taken now, while the panel waits for the read, so the append that
    // follows hashes and lays out only its own entry. A ledger that cannot
    // be laid out is refused by that append's write.
    auto growth = evidence_ledger_growth(read.ledger, std::move(read.digest));
    tip.remember(after, std::move(read.ledger),
                 growth ? std::optional(std::move(*growth)) : std::nullopt);
    return answer(tip.ledger, tip.growth ? &*tip.growth : nullptr);
}

template <class Reply>
Result<Reply> read_under_lock(const AppHandle& app, const EvidenceLedgerEnv& env,
                              const ReadAnswer<Reply>& answer) {
    return under_ledger_lock<Reply>(*env.lock, [&](VerifiedEvidenceTip& tip) -> Result<Reply> {
        return with_file_lock<Reply>(app, [&](const std::filesystem::path& path) {
            return read_verified_ledger(path, env.clock(), tip, answer);
        });
    });
}

struct AppendStart {
    json ledger;
    EvidenceLedgerGrowth growth;
    // The file's stamp when the ledger came out of the tip: a duplicate
    // leaves the file as it was, so the tip goes back under that stamp.
    std::optional<EvidenceFileStamp> stamp;
};

// The ledger an append starts from, taken out of the tip when the file still
// shows its stamp (the append replaces the file, so the tip would not stand
// for it any more), else loaded and checked whole.
Result<AppendStart> ledger_to_append_to(const std::filesystem::path& path, std::uint64_t now,
                                        VerifiedEvidenceTip& tip) {
    const auto stamp = evidence_file_stamp(path);
    const bool standing = tip.standing_for(stamp) != nullptr;
    EvidenceLedgerRead read{standing ? std::move(tip.ledger) : json()};
    std::optional<EvidenceLedgerGrowth> growth = standing ? std::move(tip.growth) : std::nullopt;
    tip.forget();
    if (!standing)
        read = TRY(load_evidence_ledger_read(path, now));
    if (!growth)
        growth = TRY(evidence_ledger_growth(read.ledger, std::move(read.digest)));
    return AppendStart{std::move(read.ledger), std::move(*growth), standing ? stamp : std::nullopt};
}

// The append's answer, made before the ledger moves into the tip: from the
// ledger's tree or from its compact text.
template <class Reply>
using AppendAnswer =
    std::function<Reply(bool appended, const json& ledger, const EvidenceLedgerGrowth& growth)>;

template <class Reply>
Result<Reply> append_under_lock(const AppHandle& app, std::string_view event_type,
                                const json& source, const EvidenceLedgerEnv& env,
                                const AppendAnswer<Reply>& answer) {
    return under_ledger_lock<Reply>(*env.lock, [&](VerifiedEvidenceTip& tip) -> Result<Reply> {
        return with_file_lock<Reply>(app, [&](const std::filesystem::path& path) -> Result<Reply> {
            // One clock reading serves the entry, the ledger times and the id seed.
            const std::uint64_t now = env.clock();
            // The chain was checked whole when the tip was taken; the append
            // checks only what it adds, and seals and lays out only that.
            auto start = TRY(ledger_to_append_to(path, now, tip));
            auto outcome = TRY(append_to_verified_evidence_ledger(
                std::move(start.ledger), event_type, source, now, *env.arms, &start.growth.digest));
            if (outcome.appended) {
                TRY(start.growth.text.append(outcome.ledger));
                TRY(start.growth.reply.append(outcome.ledger));
                TRY(write_evidence_ledger_text(path, start.growth.text.text()));
            }
            Reply reply = answer(outcome.appended, outcome.ledger, start.growth);
            tip.remember(outcome.appended ? evidence_file_stamp(path) : start.stamp,
                         std::move(outcome.ledger), std::move(start.growth));
            return reply;
        });
    });
}

} // namespace

EvidenceLedgerEnv EvidenceLedgerState::env() {
    return {&lock, &arms, [] { return now_ms(); }};
}

Result<std::string> append_evidence_entry(const AppHandle& app,
                                          const AppendEvidenceRequest& request,
                                          const EvidenceLedgerEnv& env) {
    if (request.schema != kEvidenceAppendRequestSchema)
        return fail("Contrat d'ajout Evidence Ledger invalide.");
    const std::string_view event_type = trim_white_space(request.event_type);
    if (is_recorder_only_event_type(event_type))
        return fail("Ce type de preuve est enregistre uniquement par l'application.");
    return append_under_lock<std::string>(
        app, event_type, request.source_document, env,
        [](bool appended, const json&, const EvidenceLedgerGrowth& growth) {
            return evidence_append_result_text(appended, growth.reply.text());
        });
}

Result<json> get_evidence_ledger(const AppHandle& app, const EvidenceLedgerEnv& env) {
    return read_under_lock<json>(
        app, env,
        [](const json& ledger, const EvidenceLedgerGrowth*) -> Result<json> { return ledger; });
}

Result<std::string> get_evidence_ledger_text(const AppHandle& app, const EvidenceLedgerEnv& env) {
    return read_under_lock<std::string>(
        app, env,
        [](const json& ledger, const EvidenceLedgerGrowth* growth) -> Result<std::string> {
            if (growth != nullptr)
                return growth->reply.text();
            return TRY(EvidenceLedgerText::of(ledger, LedgerLayout::compact)).text();
        });
}

Result<json> clear_evidence_ledger(const AppHandle& app, const EvidenceLedgerEnv& env) {
    return under_ledger_lock<json>(*env.lock, [&](VerifiedEvidenceTip& tip) -> Result<json> {
        return with_file_lock<json>(app, [&](const std::filesystem::path& path) -> Result<json> {
            tip.forget();
            TRY(reset_evidence_ledger_files(path));
            return new_evidence_ledger(env.clock());
        });
    });
}

Result<json> record_evidence_receipt(const AppHandle& app, std::string_view event_type,
                                     const json& receipt, const EvidenceLedgerEnv& env) {
    return append_under_lock<json>(
        app, event_type, receipt, env,
        [](bool appended, const json& ledger, const EvidenceLedgerGrowth&) {
            return evidence_append_result(appended, ledger);
        });
}

} // namespace kelvanor
