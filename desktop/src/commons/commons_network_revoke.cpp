/*
 * Keeps the local side of a network withdrawal in three calls: prepare checks the registry and
 * marks the id in `network_operations`, release removes the mark, and store writes the service's
 * receipt and removes the mark as well. The lock is taken anew by each call and is free while the
 * request travels, so store loads and checks the registry again instead of relying on what prepare
 * saw.
 */
#include "commons/commons_network_revoke.hpp"

#include "commons/commons_documents.hpp"
#include "commons/commons_export_entry_record.hpp"
#include "commons/commons_registry.hpp"
#include "commons/commons_server_receipts.hpp"
#include "core/plain_text.hpp"

namespace kelvanor {

// Expects `bc-` followed by 24 hex digits, and a bare digest of 64. Nothing is trimmed here, so
// callers pass clean text.
Result<void> check_commons_network_identity(std::string_view contribution_id,
                                            std::string_view document_sha256) {
    if (!is_prefixed_hex(contribution_id, "bc-", 24) || !is_prefixed_hex(document_sha256, "", 64))
        return fail("Identite de contribution reseau invalide.");
    return {};
}

Result<void> prepare_commons_network_revoke(const AppHandle& app, BenchmarkCommonsState& state,
                                            const RevokeContributionNetworkRequest& request) {
    if (request.schema != "kelvanor.benchmark_commons.network_revoke_request.v1" ||
        !request.confirmed_in_native_ui)
        return fail("Confirmation de revocation reseau requise.");
    const std::string contribution_id(trim_white_space(request.contribution_id));
    const std::string document_sha256(trim_white_space(request.document_sha256));
    TRY(check_commons_network_identity(contribution_id, document_sha256));
    // The busy check and the marking share one hold of the lock; otherwise two calls for the same
    // id could both find it free.
    return state.locked([&](CommonsWork& work) -> Result<void> {
        if (work.network_operations.contains(contribution_id))
            return fail(std::string(kNetworkOperationRunningText));
        const LoadedCommonsRegistry loaded = TRY(load_commons_registry(app, state.now()));
        const std::size_t index =
            TRY(require_commons_export(loaded.registry, contribution_id, document_sha256));
        const CommonsExportEntryRecord entry =
            read_commons_export_entry(loaded.registry["exports"][index]);
        // Only a contribution with a submission receipt and no revocation receipt goes out to the
        // service.
        if (!entry.server_submission_receipt)
            return fail("Aucune soumission serveur active pour cette contribution.");
        if (entry.server_revocation_receipt)
            return fail("Cette contribution possede deja un recu de revocation serveur.");
        // Marking comes last, so every refusal above leaves nothing to release.
        return begin_network_operation(work, contribution_id);
    });
}

Result<void> release_commons_network_operation(BenchmarkCommonsState& state,
                                               std::string_view contribution_id) {
    return state.with_lock([&](CommonsWork& work) {
        // Erasing an id that is not marked does nothing, so a repeated release is harmless.
        work.network_operations.erase(std::string(trim_white_space(contribution_id)));
    });
}

Result<json> store_commons_server_revocation(const AppHandle& app, BenchmarkCommonsState& state,
                                             std::string_view contribution_id,
                                             std::string_view document_sha256,
                                             const json& receipt) {
    TRY(check_commons_network_identity(contribution_id, document_sha256));
    const std::string id(contribution_id);
    return state.locked([&](CommonsWork& work) -> Result<json> {
        TRY(check_network_answer_allowed(work, id));
        // Whatever happens below, this operation is over.
        struct Release {
            CommonsWork& work;
            const std::string& id;
            ~Release() { work.network_operations.erase(id); }
        } release{work, id};

        const std::uint64_t now = state.now();
        LoadedCommonsRegistry loaded = TRY(load_commons_registry(app, now));
        const std::size_t index =
            TRY(require_commons_export(loaded.registry, contribution_id, document_sha256));
        json& entry = loaded.registry["exports"][index];
        // The loaded registry has passed its check: the observation is a text.
        const CommonsExportEntryRecord read = read_commons_export_entry(entry);
        // The receipt is validated before it is compared with a held one, so even a repeat must
        // match this id, observation and digest.
        const std::string digest = TRY(validate_commons_server_revocation(
            receipt, {contribution_id, *read.observation_sha256, document_sha256}));
        const json outcome = {{"recorded", true}, {"server_receipt_digest", digest}};
        // The same receipt again counts as success with `duplicate` true and writes nothing. Any
        // difference is a conflict, and the receipt already held stays.
        if (const json* held = read.server_revocation_receipt) {
            if (*held != receipt)
                return fail("Le recu de revocation serveur existant est en conflit.");
            json duplicate = outcome;
            duplicate["duplicate"] = true;
            return duplicate;
        }
        if (!read.server_submission_receipt)
            return fail("Recu de soumission serveur absent du registre.");
        // The time comes from the service's receipt, not from the local clock. Both edits change
        // the loaded copy only, and reach the disk through write_commons_registry.
        entry["server_revoked_at_ms"] = receipt["revoked_at_ms"];
        entry["server_revocation_receipt"] = receipt;
        TRY(write_commons_registry(loaded.file.path, loaded.registry, now));
        json stored = outcome;
        stored["duplicate"] = false;
        return stored;
    });
}

} // namespace kelvanor
