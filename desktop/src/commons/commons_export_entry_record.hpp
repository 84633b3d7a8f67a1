#pragma once
// One export of the Benchmark Commons registry as the registry check and the
// revocation read it: the backend writes the entry when it exports, revokes
// or hears from the maker's service, and reads it back here once. A text of
// another type reads as absent. The documents the entry holds stay where
// they are: the record points into the entry, which must outlive it.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor {

struct CommonsExportEntryRecord {
    std::optional<std::string> contribution_id;
    std::optional<std::string> observation_sha256;
    std::optional<std::string> document_sha256;
    std::optional<std::string> destination;
    std::optional<std::string> filename;
    std::optional<std::uint64_t> exported_at_ms; // a commons time only
    std::optional<bool> file_deleted;
    // Present whatever they hold, null included.
    const json* contribution = nullptr;
    const json* export_receipt = nullptr;
    // The revocation, when `revoked_at_ms` is not null.
    bool revoked = false;
    std::optional<std::uint64_t> revoked_at_ms; // a commons time only
    std::optional<std::string> revocation_filename;
    const json* revocation_receipt = nullptr; // when not null
    // The maker's service: receipts when not null, times as written (null
    // when absent).
    const json* server_submission_receipt = nullptr;
    const json* server_revocation_receipt = nullptr;
    json server_submitted_at_ms;
    json server_revoked_at_ms;
};

CommonsExportEntryRecord read_commons_export_entry(const json& entry);

} // namespace kelvanor
