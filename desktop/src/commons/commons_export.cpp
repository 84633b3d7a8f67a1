/*
 * Exports an approved contribution once. Under the commons lock, the core checks the approval,
 * writes the document to a new file, builds a receipt, saves a registry entry and only then marks
 * the preview as exported. A failure after the file is written takes the file away again, so a
 * failed save does not use up the approval. The command around the core records the receipt in the
 * evidence ledger after the lock is released, and a failure there does not undo the export.
 */
#include "commons/commons_export.hpp"

#include "commons/commons_documents.hpp"
#include "commons/commons_evidence.hpp"
#include "commons/commons_receipt.hpp"
#include "commons/commons_registry.hpp"
#include "core/clock.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "platform/app_paths.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// The file written by this export is removed on every later failure.
std::string without_written_file(const fs::path& path, std::string error,
                                 const CommonsFileOps& ops) {
    // The first error stays in front; a failed removal only adds its system message, so the caller
    // learns both why the export failed and that a file may remain.
    if (auto removed = ops.remove(path); !removed)
        error += "; nettoyage de l'export incomplet impossible: " + removed.error().message();
    return error;
}

} // namespace

bool something_at(const fs::path& path) {
    return name_in_use(path);
}

CommonsFileOps default_commons_file_ops() {
    return {
        [](const fs::path& path, std::string_view content) {
            return write_exclusive_file(path, content);
        },
        [](const fs::path& from, const fs::path& to) { return rename_no_replace(from, to); },
        // unlink, never a folder's removal: only a file is ever taken away.
        [](const fs::path& path) { return remove_file(path); },
    };
}

// Only the "app_data" branch creates its folder here. For "downloads" the path is just put
// together, and write_commons_export_file creates the folder when it is needed.
Result<fs::path> commons_export_folder(const AppHandle& app, std::string_view destination) {
    if (destination == "downloads")
        return downloads_dir() / "Kelvanor";
    if (destination == "app_data") {
        auto folder = make_folders_under(TRY(benchmark_commons_folder(app)), "exports");
        if (!folder)
            return fail("Creation du dossier export Benchmark Commons impossible.");
        return std::move(*folder);
    }
    // The destination is matched exactly against the two known words and is never used as a path
    // itself.
    return fail("Destination Benchmark Commons non autorisee.");
}

Result<std::uint64_t> write_commons_export_file(const fs::path& path, const json& document,
                                                const CommonsFileOps& ops) {
    constexpr std::string_view kExistsText =
        "Un fichier Benchmark Commons portant ce nom existe deja.";
    // An early answer that spares the work below. It cannot replace the no-replace move, since a
    // file may still appear between this test and that move.
    if (something_at(path))
        return fail(std::string(kExistsText));
    std::string text;
    try {
        // Strict handling makes dump throw on text that is not valid UTF-8 instead of altering it.
        // Doing this before any folder or file is created means such a document leaves no trace.
        text = document.dump(2, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
        return fail("Export Benchmark Commons illisible.");
    }
    // A bare name such as "a.json" has an empty parent path, so there would be no folder to
    // prepare.
    if (!path.has_parent_path())
        return fail("Dossier export Benchmark Commons absent.");
    if (!ensure_private_dir(path.parent_path()))
        return fail("Creation du dossier export Benchmark Commons impossible.");
    // Beside the target, so the final move stays on one file system.
    fs::path temporary = path;
    // The time is appended to the full name, so "a.json" at 1800000000000 becomes
    // "a.json.1800000000000.tmp". Should that name be taken, the exclusive write fails rather than
    // overwriting it.
    temporary += "." + std::to_string(now_ms()) + ".tmp";
    if (!ops.write_exclusive(temporary, text))
        return fail("Ecriture temporaire Benchmark Commons impossible.");
    // The target's name appears only once the content is complete, so a reader never finds a
    // half-written export under it.
    if (auto moved = ops.rename_no_replace(temporary, path); !moved) {
        // When the move itself happened and only the folder sync failed, the
        // temporary is gone: the target is this call's and must not stay.
        if (!ops.remove(temporary))
            (void)ops.remove(path);
        // A target that appeared after the early test gets the same message as one found by it.
        if (moved.error() == std::errc::file_exists)
            return fail(std::string(kExistsText));
        return fail("Finalisation de l'export Benchmark Commons impossible: " +
                    moved.error().message());
    }
    // This counts bytes, not characters: an accented letter in UTF-8 counts as two.
    return text.size();
}

Result<json> export_commons_contribution(const AppHandle& app, BenchmarkCommonsState& state,
                                         const ExportContributionRequest& request,
                                         const CommonsFileOps& ops) {
    if (request.schema != "kelvanor.benchmark_commons.export_request.v1")
        return fail("Contrat export Benchmark Commons invalide.");
    // One reading of the clock serves the expiry test, the receipt, the entry and the returned
    // view, so their times agree.
    const std::uint64_t now = state.now();
    return state.locked([&](CommonsWork& work) -> Result<json> {
        // White space around the id is ignored; the rest must match a prepared contribution
        // exactly.
        const auto found =
            work.prepared_contributions.find(std::string(trim_white_space(request.request_id)));
        if (found == work.prepared_contributions.end())
            return fail("Apercu Benchmark Commons introuvable.");
        PreparedContribution& preview = found->second;
        // The hash ties the request to the plan that was prepared, and the stage lets an approval
        // through only once. The expiry is exclusive: with an expiry of 1000, a call at 999 passes
        // and one at 1000 is refused.
        if (request.plan_sha256 != preview.plan_sha256 || preview.stage != PreviewStage::approved ||
            !preview.approval_expires_at_ms || now >= *preview.approval_expires_at_ms)
            return fail("Autorisation Benchmark Commons expiree, modifiee ou deja consommee.");
        // The contribution is validated again and its digest compared with the one kept in the
        // preview, so the document written is the one the user approved.
        if (TRY(validate_commons_contribution(preview.contribution)) != preview.document_sha256)
            return fail("Contribution Benchmark Commons modifiee apres consentement.");

        LoadedCommonsRegistry loaded = TRY(load_commons_registry(app, now));
        // The search goes by observation, not by contribution id, so preparing the same
        // measurement again under a new id does not allow a second active export.
        if (find_active_commons_export(loaded.registry, preview.observation_sha256))
            return fail("Cette observation a deja ete exportee.");
        const std::string filename = commons_export_filename(preview.contribution_id);
        const fs::path path = TRY(commons_export_folder(app, preview.destination)) / filename;
        // From here on a file exists on disk, so each failure path below has to go through
        // without_written_file.
        const std::uint64_t bytes_written =
            TRY(write_commons_export_file(path, preview.contribution, ops));

        auto receipt = build_commons_receipt({
            .action = "export",
            .contribution_id = preview.contribution_id,
            .observation_sha256 = preview.observation_sha256,
            .document_sha256 = preview.document_sha256,
            .destination = preview.destination,
            .filename = filename,
            .recorded_at_ms = now,
            .file_deleted = false,
        });
        if (!receipt)
            return fail(without_written_file(path, receipt.error(), ops));
        json& exports = loaded.registry["exports"];
        // The entry is added to the copy loaded above; nothing lasts until write_commons_registry
        // succeeds. It keeps the contribution and the receipt in full, not just their digests.
        exports.push_back({
            {"contribution_id", preview.contribution_id},
            {"observation_sha256", preview.observation_sha256},
            {"document_sha256", preview.document_sha256},
            {"destination", preview.destination},
            {"filename", filename},
            {"exported_at_ms", now},
            {"revoked_at_ms", nullptr},
            {"file_deleted", false},
            {"server_submitted_at_ms", nullptr},
            {"server_revoked_at_ms", nullptr},
            {"server_submission_receipt", nullptr},
            {"server_revocation_receipt", nullptr},
            {"contribution", preview.contribution},
            {"export_receipt", *receipt},
        });
        if (auto written = write_commons_registry(loaded.file.path, loaded.registry, now); !written)
            return fail(without_written_file(path, written.error(), ops));

        // Done after the registry is saved, so a failed save leaves the approval usable for
        // another try. The view returned below is built afterwards and thus sees the exported
        // stage.
        preview.stage = PreviewStage::exported;
        preview.approval_expires_at_ms.reset();
        return json{
            {"schema", "kelvanor.benchmark_commons.export_result.v1"},
            {"contract_version", kCommonsContractVersion},
            {"success", true},
            {"request", commons_preview_view(preview, now)},
            {"filename", filename},
            {"destination", preview.destination},
            {"bytes_written", bytes_written},
            {"network_sent", false},
            {"receipt", std::move(*receipt)},
        };
    });
}

// A failed recording gets a fixed code in place of its own error text; after a success both flags
// are read from the ledger's answer.
json commons_ledger_outcome(const Result<json>& recorded) {
    if (!recorded)
        return {{"appended", false}, {"duplicate", false}, {"error", "receipt_persistence_failed"}};
    const auto flag = [&](const char* key) {
        return json_bool_is(find_json_member(*recorded, key), true);
    };
    return {{"appended", flag("appended")}, {"duplicate", flag("duplicate")}, {"error", nullptr}};
}

Result<json> export_benchmark_contribution(const AppHandle& app, BenchmarkCommonsState& state,
                                           const ExportContributionRequest& request,
                                           const EvidenceLedgerEnv& ledger,
                                           const CommonsFileOps& ops) {
    // TRY returns at once when the core fails, so the ledger is reached only with the receipt of a
    // finished export.
    json result = TRY(export_commons_contribution(app, state, request, ops));
    const json* receipt = find_json_member(result, "receipt");
    if (!receipt)
        return fail("Recu d'export Benchmark Commons absent.");
    // The commons lock is released: the ledger takes its own.
    json ledger_outcome = commons_ledger_outcome(record_commons_evidence(app, *receipt, ledger));
    // Added even when recording failed: the answer remains a success, and the caller must look
    // here for the ledger's error.
    result["ledger"] = std::move(ledger_outcome);
    return result;
}

} // namespace kelvanor
