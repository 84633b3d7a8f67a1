#pragma once
// The ledger file "evidence-ledger-v1.json" in the application-data folder,
// with its ".tmp" and ".bak" companions. A file that cannot be trusted is
// refused with a message and left exactly as it is: loads never repair.
// Callers hold the ledger lock; nothing here locks.
#include "core/canonical_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvanor {

// The ledger path; creates the application-data folder when missing.
Result<std::filesystem::path> evidence_ledger_path(const AppHandle& app);

struct EvidenceLedgerRead {
    json ledger;
    bool migrated = false; // made from a version 1 file: differs from it, must be saved
    // The ledger's digest held open after its last entry, as its check took
    // it; none for a migrated or a new ledger.
    std::optional<GrowingArrayDigest> digest = std::nullopt;
};

// Reads, checks and (for version 1) migrates; never writes.
Result<EvidenceLedgerRead> read_evidence_ledger_file(const std::filesystem::path& path);

// The main file, else the backup moved into place, else a new empty ledger
// (not written). A migrated ledger is saved at once.
Result<json> load_evidence_ledger(const std::filesystem::path& path, std::uint64_t now_ms);
// The same load, with the digest its check took when there is one.
Result<EvidenceLedgerRead> load_evidence_ledger_read(const std::filesystem::path& path,
                                                     std::uint64_t now_ms);

// Checks, writes pretty-printed with two-space indents and no final newline.
Result<void> save_evidence_ledger(const std::filesystem::path& path, const json& ledger);
// The same write for a ledger the caller has verified already (a load
// followed by a checked append).
Result<void> write_verified_evidence_ledger(const std::filesystem::path& path, const json& ledger);
// The same write of a verified ledger's text as EvidenceLedgerText lays it out.
Result<void> write_evidence_ledger_text(const std::filesystem::path& path, std::string_view text);
Result<void> save_evidence_ledger_to_app_data(const AppHandle& app, const json& ledger);

// Removes the backup, the main file and the temporary file, in that order,
// so a reset stopped halfway leaves the whole ledger or none of it.
Result<void> reset_evidence_ledger_files(const std::filesystem::path& path);

// Version 1 to version 2, keeping every entry and digest; only the ledger's
// own seal changes.
Result<json> migrate_evidence_ledger_v1(json ledger);

} // namespace kelvanor
