/*
 * Loads, migrates, writes and removes the evidence ledger file. A load looks for the main file,
 * then the backup, and otherwise makes a new ledger in memory; what it finds is read under a size
 * cap, parsed strictly and sent by its schema name to the version 2 check or the version 1
 * migration. A save runs the contract check, lays out the text, applies the same cap and hands
 * over to the safe write. Each step returns a Result, and the first failure ends the call with its
 * message.
 */
#include "evidence/evidence_storage.hpp"

#include "evidence/evidence_documents.hpp"
#include "evidence/evidence_ledger_text.hpp"
#include "evidence/evidence_verification.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

#include <string>
#include <system_error>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Adds to the whole file name instead of replacing the extension: evidence-ledger-v1.json becomes
// evidence-ledger-v1.json.bak.
fs::path companion(const fs::path& path, const char* suffix) {
    fs::path::string_type name = path.native();
    name += suffix;
    return name;
}

enum class Presence { absent, present };

// Only "no such file" means absent: any other failure to look at the path
// is an error, so an unreadable ledger is never replaced by a fresh one.
Result<Presence> presence(const fs::path& path) {
    // symlink_status looks at the link itself, so a link whose target is gone counts as present.
    // The load then goes on to read it and does not start a new ledger.
    std::error_code ec;
    (void)fs::symlink_status(path, ec);
    if (!ec)
        return Presence::present;
    if (ec == std::errc::no_such_file_or_directory)
        return Presence::absent;
    return fail("Impossible de lire Evidence Ledger: " + ec.message());
}

// A current ledger is passed through without a write. If saving a migrated one fails, the whole
// load fails with that error.
Result<EvidenceLedgerRead> save_if_migrated(const fs::path& path, EvidenceLedgerRead read) {
    if (read.migrated)
        TRY(save_evidence_ledger(path, read.ledger));
    return read;
}

} // namespace

Result<fs::path> evidence_ledger_path(const AppHandle& app) {
    if (app.data_dir.empty())
        return fail("Dossier app data indisponible: " +
                    std::make_error_code(std::errc::no_such_file_or_directory).message());
    TRY_SAYING("Impossible de creer le dossier app data: ", ensure_private_dir(app.data_dir));
    return app.data_dir / std::string(kEvidenceLedgerFileName);
}

Result<json> migrate_evidence_ledger_v1(json ledger) {
    // The old chain must hold before anything changes, because the new seal below would otherwise
    // cover a damaged ledger.
    TRY(verify_evidence_chain(ledger));
    // Both values are taken before the document changes: the digest is the one the version 1 file
    // carried, which sealing replaces.
    const json previous_digest = ledger["integrity"]["digest"];
    const std::size_t preserved = ledger["entries"].size();
    ledger["schema"] = kEvidenceLedgerSchema;
    ledger["storage_version"] = 2;
    ledger["contract_version"] = kEvidenceContractVersion;
    ledger["migration_history"] = json::array({{
        {"from_schema", kEvidenceLedgerV1Schema},
        {"to_schema", kEvidenceLedgerSchema},
        {"method", "lossless_chain_preserving_resign"},
        {"entries_preserved", preserved},
        {"previous_document_sha256", previous_digest},
    }});
    // Sealing comes after the last member is set, since a later change would no longer match the
    // digest. The contract check then judges the finished version 2 document.
    ledger = TRY(seal_evidence_document(std::move(ledger)));
    TRY(check_evidence_ledger_contract(ledger));
    return ledger;
}

Result<EvidenceLedgerRead> read_evidence_ledger_file(const fs::path& path) {
    auto text = read_regular_file(path, kMaxEvidenceLedgerBytes);
    if (!text) {
        if (text.error() == std::errc::file_too_large)
            return fail("Evidence Ledger local trop volumineux.");
        return fail("Impossible de lire Evidence Ledger: " + text.error().message());
    }
    auto parsed = parse_json_strict(*text);
    if (!parsed)
        return fail("Evidence Ledger local corrompu: " + parsed.error());
    json& ledger = *parsed;
    // A document that is not an object, one without a schema and one whose schema is not text all
    // get the same refusal.
    const auto schema = ledger.is_object() ? ledger.find("schema") : ledger.end();
    if (!ledger.is_object() || schema == ledger.end() || !schema->is_string())
        return fail("Version Evidence Ledger absente. Le fichier local est conserve sans "
                    "modification.");
    const std::string name = schema->get<std::string>();
    if (name == kEvidenceLedgerSchema) {
        // The check's pass over the chain for the ledger's own digest is
        // kept, so an append after this read hashes only its own entry.
        auto digest = open_evidence_ledger_digest(ledger);
        // Without an open digest the check runs in its plain form, and the read is returned with
        // no digest.
        TRY(digest ? check_evidence_ledger_contract(ledger, *digest)
                   : check_evidence_ledger_contract(ledger));
        return EvidenceLedgerRead{std::move(ledger), false, std::move(digest)};
    }
    if (name == kEvidenceLedgerV1Schema)
        return EvidenceLedgerRead{TRY(migrate_evidence_ledger_v1(std::move(ledger))), true};
    return fail("Version Evidence Ledger non prise en charge (" + name +
                "). Le fichier local est conserve sans modification.");
}

Result<EvidenceLedgerRead> load_evidence_ledger_read(const fs::path& path, std::uint64_t now_ms) {
    // A main file that is present decides the outcome, even when it is corrupt: its error is
    // returned and the backup is not consulted.
    if (TRY(presence(path)) == Presence::present)
        return save_if_migrated(path, TRY(read_evidence_ledger_file(path)));

    const fs::path backup = companion(path, ".bak");
    if (TRY(presence(backup)) == Presence::present) {
        // The backup is checked before it is moved, so a bad one stays put.
        auto read = TRY(read_evidence_ledger_file(backup));
        std::error_code ec;
        // The move comes before a migrated ledger is saved. If that save fails without touching
        // the file, the version 1 text is at the main path and the next load migrates it again.
        fs::rename(backup, path, ec);
        if (ec)
            return fail("Restauration Evidence Ledger impossible: " + ec.message());
        return save_if_migrated(path, std::move(read));
    }
    return EvidenceLedgerRead{TRY(new_evidence_ledger(now_ms))};
}

Result<json> load_evidence_ledger(const fs::path& path, std::uint64_t now_ms) {
    return std::move(TRY(load_evidence_ledger_read(path, now_ms)).ledger);
}

Result<void> save_evidence_ledger(const fs::path& path, const json& ledger) {
    TRY(check_evidence_ledger_contract(ledger));
    return write_verified_evidence_ledger(path, ledger);
}

Result<void> write_verified_evidence_ledger(const fs::path& path, const json& ledger) {
    const auto text = TRY(EvidenceLedgerText::of(ledger));
    return write_evidence_ledger_text(path, text.text());
}

Result<void> write_evidence_ledger_text(const fs::path& path, std::string_view text) {
    // Reading uses the same limit, so a ledger too large to load is refused before it is written.
    // A text of exactly the limit is allowed.
    if (text.size() > kMaxEvidenceLedgerBytes)
        return fail("Evidence Ledger local trop volumineux.");
    // The safe write puts the new text in place through the temporary file
    // and a transient backup; its first step is the one that usually fails
    // (full disk, read-only folder).
    TRY_SAYING("Ecriture temporaire Evidence Ledger impossible: ", safe_write_file(path, text));
    return {};
}

Result<void> save_evidence_ledger_to_app_data(const AppHandle& app, const json& ledger) {
    return save_evidence_ledger(TRY(evidence_ledger_path(app)), ledger);
}

Result<void> reset_evidence_ledger_files(const fs::path& path) {
    TRY_SAYING("Reinitialisation Evidence Ledger impossible: ", remove_state_file(path));
    return {};
}

} // namespace kelvanor
