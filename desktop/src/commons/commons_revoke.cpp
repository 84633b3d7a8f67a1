/*
 * Revokes an exported contribution on this machine, then records the receipt in the evidence
 * ledger. Under the commons lock it finds the registry entry, builds the revocation and its
 * receipt in memory, changes the files, and writes the registry last. Until that write succeeds,
 * each failure after the first file change goes through an undo that puts the files back. The
 * ledger step runs after the lock is released, and its outcome is reported inside the result.
 */
#include "commons/commons_revoke.hpp"

#include "commons/commons_documents.hpp"
#include "commons/commons_evidence.hpp"
#include "commons/commons_export_entry_record.hpp"
#include "commons/commons_receipt.hpp"
#include "commons/commons_registry.hpp"
#include "commons/commons_revocation.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Shared by first and repeated revocations. Only a first one gets `file_deleted` added by its
// caller; a repeat carries the stored receipt, or null when the entry kept none.
json revoke_result(bool duplicate, json receipt) {
    return {
        {"schema", "kelvanor.benchmark_commons.revoke_result.v1"},
        {"contract_version", kCommonsContractVersion},
        {"success", true},
        {"duplicate", duplicate},
        {"network_sent", false},
        {"receipt", std::move(receipt)},
    };
}

// What this revocation changed on disk before the registry took it, so a
// later failure can put it back.
struct RevocationFiles {
    fs::path exported;
    // Borrowed, not owned: it must outlive this record, and it must be set before the export is
    // deleted because undo dereferences it.
    const json* contribution = nullptr;
    bool exported_deleted = false;
    fs::path revocation;
    bool revocation_written = false;

    // Takes the error that stopped the revocation and returns it, extended if the export could not
    // be restored. The flags limit the work to what this call did: when the deletion itself
    // failed, only the new revocation document is removed.
    std::string undo(std::string error, const CommonsFileOps& ops) const {
        // A file that has appeared at the path since the deletion is left alone rather than
        // overwritten.
        if (exported_deleted && !something_at(exported)) {
            if (auto restored = write_commons_export_file(exported, *contribution, ops); !restored)
                error += " restauration export: " + restored.error();
        }
        // A failed removal is ignored, so the caller still sees the error that started the undo.
        if (revocation_written)
            (void)ops.remove(revocation);
        return error;
    }
};

} // namespace

std::optional<std::size_t> find_commons_export(const json& exports,
                                               std::string_view contribution_id,
                                               std::string_view document_sha256) {
    const std::string_view id = trim_white_space(contribution_id);
    const std::string_view digest = trim_white_space(document_sha256);
    // Walks backwards so that the latest of several matching entries wins: with three entries it
    // visits 2, 1, 0. Anything but an array counts as size 0 and finds nothing.
    for (std::size_t i = exports.is_array() ? exports.size() : 0; i-- > 0;) {
        if (json_string_is(find_json_member(exports[i], "contribution_id"), id) &&
            json_string_is(find_json_member(exports[i], "document_sha256"), digest))
            return i;
    }
    return std::nullopt;
}

// Refusals that need only the request come before the lock is taken. The rest runs inside it, so
// the entry found is still the one at that index when the registry is written.
Result<json> revoke_commons_export(const AppHandle& app, BenchmarkCommonsState& state,
                                   const RevokeContributionRequest& request,
                                   const CommonsFileOps& ops) {
    if (request.schema != "kelvanor.benchmark_commons.revoke_request.v1" ||
        !request.confirmed_in_native_ui)
        return fail("Confirmation native de revocation requise.");
    if (!is_prefixed_hex(request.document_sha256, "", 64))
        return fail("Empreinte de contribution invalide.");
    const std::string contribution_id(trim_white_space(request.contribution_id));
    return state.locked([&](CommonsWork& work) -> Result<json> {
        TRY(check_local_revocation_allowed(work, contribution_id));
        // One reading of the clock serves the revocation, the receipt, the entry and the registry
        // write, so their times agree.
        const std::uint64_t now = state.now();
        LoadedCommonsRegistry loaded = TRY(load_commons_registry(app, now));
        json& registry = loaded.registry;
        const json& exports = json_at_or_null(registry, "/exports");
        if (!exports.is_array())
            return fail("Registre Benchmark Commons invalide.");
        const auto index = find_commons_export(exports, contribution_id, request.document_sha256);
        if (!index)
            return fail("Contribution exportee introuvable.");
        // A copy, so that what was read from the entry stays unchanged while the stored one is
        // modified below.
        const json entry_json = exports[*index];
        const CommonsExportEntryRecord entry = read_commons_export_entry(entry_json);
        // A repeat succeeds with the receipt already kept and changes no file here. It is answered
        // before the checks below, so a revoked entry that lacks a destination or filename still
        // gets its answer.
        if (entry.revoked)
            return revoke_result(true, entry.revocation_receipt ? *entry.revocation_receipt
                                                                : json(nullptr));
        // An entry with a submission receipt from the server needs the server's revocation receipt
        // too before its local export may go.
        if (entry.server_submission_receipt && !entry.server_revocation_receipt)
            return fail("Retire d'abord cette contribution du Commons avant de supprimer l'export "
                        "local.");
        const auto& destination = entry.destination;
        if (!destination)
            return fail("Destination de contribution absente.");
        const auto& filename = entry.filename;
        if (!filename)
            return fail("Nom de contribution absent.");
        const auto& observation_sha256 = entry.observation_sha256;
        if (!observation_sha256)
            return fail("Empreinte d'observation absente.");
        // Undo rewrites the export from this content, so without it a deletion could not be
        // reversed.
        if (!entry.contribution)
            return fail("Contribution exportee absente du registre.");

        RevocationFiles files;
        files.contribution = entry.contribution;
        files.exported = TRY(commons_export_folder(app, *destination)) / *filename;
        // Looked up once, before the receipt is built, since the receipt states whether the file
        // was deleted. If the deletion then fails, the whole call fails and that receipt is never
        // stored. An export already gone does not stop the revocation; it gives `file_deleted`
        // false.
        const bool exported_present = something_at(files.exported);
        json revocation = TRY(build_commons_revocation(contribution_id, *observation_sha256,
                                                       request.document_sha256, now));
        json receipt = TRY(build_commons_receipt({
            .action = "revoke",
            .contribution_id = contribution_id,
            .observation_sha256 = *observation_sha256,
            .document_sha256 = request.document_sha256,
            .destination = *destination,
            .filename = *filename,
            .recorded_at_ms = now,
            .file_deleted = exported_present,
        }));
        const std::string revocation_filename = commons_revocation_filename(contribution_id);
        files.revocation = TRY(benchmark_commons_folder(app)) / "revocations" / revocation_filename;
        // Everything the registry update needs is checked before a file is
        // touched, so no failure can come after a deletion without its undo.
        if (!json_at_or_null(registry, "/revocations").is_array())
            return fail("Registre de revocations invalide.");

        // A document already at this path is kept, and the flag stays false so that undo will not
        // remove what this call did not write.
        if (!something_at(files.revocation)) {
            TRY(write_commons_export_file(files.revocation, revocation, ops));
            files.revocation_written = true;
        }
        // The revocation document is on disk before the export disappears.
        if (exported_present) {
            if (auto removed = ops.remove(files.exported); !removed)
                return fail(files.undo("Suppression du fichier de contribution impossible: " +
                                           removed.error().message(),
                                       ops));
            files.exported_deleted = true;
        }

        // Only the registry in memory changes here; the entry counts as revoked once the write
        // below succeeds.
        json& stored = registry["exports"][*index];
        stored["revoked_at_ms"] = now;
        stored["file_deleted"] = files.exported_deleted;
        stored["revocation_filename"] = revocation_filename;
        stored["revocation_receipt"] = receipt;
        registry["revocations"].push_back(std::move(revocation));
        // The last step that can fail. Its undo restores the deleted export and removes the new
        // revocation document, matching a registry that did not take the change.
        if (auto written = write_commons_registry(loaded.file.path, registry, now); !written)
            return fail(files.undo(written.error(), ops));

        json result = revoke_result(false, std::move(receipt));
        result["file_deleted"] = files.exported_deleted;
        return result;
    });
}

Result<json> revoke_benchmark_contribution(const AppHandle& app, BenchmarkCommonsState& state,
                                           const RevokeContributionRequest& request,
                                           const EvidenceLedgerEnv& ledger,
                                           const CommonsFileOps& ops) {
    // A failed revocation returns here, so the ledger receives receipts only from revocations the
    // registry holds.
    json result = TRY(revoke_commons_export(app, state, request, ops));
    const json& receipt = json_at_or_null(result, "/receipt");
    if (receipt.is_null()) {
        // An earlier revocation that kept no receipt: nothing to record.
        result["ledger"] = {{"appended", false}, {"duplicate", true}, {"error", nullptr}};
        return result;
    }
    // The commons lock is released: the ledger takes its own.
    result["ledger"] = commons_ledger_outcome(record_commons_evidence(app, receipt, ledger));
    // A ledger failure does not turn the revocation into an error; the caller has to look under
    // `ledger` for it.
    return result;
}

} // namespace kelvanor
