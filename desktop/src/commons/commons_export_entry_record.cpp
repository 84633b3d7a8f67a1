/*
 * Reads one registry entry into a typed record without judging it: a member that is missing or of
 * the wrong type becomes an empty value for the caller to handle. The large documents are pointed
 * to, not copied.
 */
#include "commons/commons_export_entry_record.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
namespace {

// Folds a missing member and one written as null into the same null pointer.
const json* not_null(const json* value) {
    return value && !value->is_null() ? value : nullptr;
}

} // namespace

CommonsExportEntryRecord read_commons_export_entry(const json& entry) {
    const auto text = [&entry](std::string_view key) {
        return json_optional_text(find_json_member(entry, key));
    };
    // Kept apart from the time itself: with -1 the entry reads as revoked while revoked_at_ms
    // stays empty, so a malformed time cannot make a revoked entry look active.
    const json* revoked = not_null(find_json_member(entry, "revoked_at_ms"));
    return {
        .contribution_id = text("contribution_id"),
        .observation_sha256 = text("observation_sha256"),
        .document_sha256 = text("document_sha256"),
        .destination = text("destination"),
        .filename = text("filename"),
        .exported_at_ms = json_whole_count(find_json_member(entry, "exported_at_ms")),
        .file_deleted = json_optional_bool(find_json_member(entry, "file_deleted")),
        .contribution = find_json_member(entry, "contribution"),
        .export_receipt = find_json_member(entry, "export_receipt"),
        .revoked = revoked != nullptr,
        .revoked_at_ms = json_whole_count(revoked),
        .revocation_filename = text("revocation_filename"),
        .revocation_receipt = not_null(find_json_member(entry, "revocation_receipt")),
        .server_submission_receipt = not_null(find_json_member(entry, "server_submission_receipt")),
        .server_revocation_receipt = not_null(find_json_member(entry, "server_revocation_receipt")),
        .server_submitted_at_ms = json_copy_or_null(entry, "/server_submitted_at_ms"),
        .server_revoked_at_ms = json_copy_or_null(entry, "/server_revoked_at_ms"),
    };
}

} // namespace kelvanor
