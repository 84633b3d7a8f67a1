/*
 * Takes a benchmark contribution from preview to the owner's approval, and replaces the local
 * pseudonym. Preparing builds the document from the request and the registry's pseudonym, then
 * stores a preview in the shared state unless an active export already covers the same
 * observation. Approving finds that preview by its request id, compares the plan digest and moves
 * it to the approved stage with a new expiry. Rotation empties the stored previews before it
 * writes a new pseudonym. Changes to the previews happen inside `state.locked`.
 */
#include "commons/commons_consent.hpp"

#include "commons/commons_contribution.hpp"
#include "commons/commons_contribution_record.hpp"
#include "commons/commons_documents.hpp"
#include "commons/commons_registry.hpp"
#include "commons/commons_registry_record.hpp"
#include "commons/commons_state.hpp"
#include "core/canonical_json.hpp"
#include "core/plain_text.hpp"

namespace kelvanor {
namespace {

// `duplicate` fills both members: an observation counts as a duplicate exactly when it is already
// exported.
json prepare_result_frame(bool duplicate) {
    return {
        {"schema", "kelvanor.benchmark_commons.prepare_result.v1"},
        {"contract_version", kCommonsContractVersion},
        {"duplicate", duplicate},
        {"already_exported", duplicate},
        {"privacy", {{"network_sent", false}}},
    };
}

} // namespace

Result<json> prepare_benchmark_contribution(const AppHandle& app, BenchmarkCommonsState& state,
                                            const PrepareContributionRequest& request) {
    // Read once before the lock, so the registry load, the age check, the document and the preview
    // all use the same instant.
    const std::uint64_t now = state.now();
    return state.locked([&](CommonsWork& work) -> Result<json> {
        const LoadedCommonsRegistry loaded = TRY(load_commons_registry(app, now));
        // Blanks around the word are accepted but case counts: " downloads " passes and
        // "Downloads" is refused.
        const std::string destination(trim_white_space(request.destination));
        if (destination != "app_data" && destination != "downloads")
            return fail("Destination Benchmark Commons non autorisee.");
        const CommonsRegistryRecord registry = read_commons_registry_record(loaded.registry);
        if (!registry.pseudonym)
            return fail("Pseudonyme local Benchmark Commons absent.");
        if (!registry.pseudonym_expires_at_ms)
            return fail("Expiration du pseudonyme local absente.");

        BuiltContribution built = TRY(build_commons_contribution(
            request, *registry.pseudonym, *registry.pseudonym_expires_at_ms, now));
        const CommonsContributionRecord contribution = read_commons_contribution(built.document);
        // The record holds its own copy of the digest, so this reference stays valid after
        // `built.document` is moved below.
        const auto& document_sha256 = contribution.integrity_digest;
        if (!document_sha256)
            return fail("Empreinte de contribution absente.");

        // The observation digest covers neither the pseudonym nor the preparation time, so
        // preparing the same measurement again still matches its active export. This path returns
        // the freshly built document with the existing entry and stores no preview, leaving
        // nothing to approve.
        if (const auto existing =
                find_active_commons_export(loaded.registry, built.observation_sha256)) {
            json result = prepare_result_frame(true);
            result["existing"] = loaded.registry["exports"][*existing];
            result["contribution"] = std::move(built.document);
            return result;
        }

        PreparedContribution preview;
        if (contribution.contribution_id)
            preview.contribution_id = *contribution.contribution_id;
        preview.document_sha256 = *document_sha256;
        preview.observation_sha256 = built.observation_sha256;
        preview.destination = destination;
        // Binds the contribution, its destination and its exact content in one digest. The same
        // document meant for "downloads" instead of "app_data" gives another plan, and approval
        // refuses a digest that differs from the stored one.
        preview.plan_sha256 = canonical_document_digest(json{
            {"contribution_id", preview.contribution_id},
            {"destination", preview.destination},
            {"document_sha256", preview.document_sha256},
        });
        // The random nonce gives two previews of the same plan different ids. An id is "bcr-" and
        // 24 digest characters, 28 in all.
        preview.request_id =
            "bcr-" + canonical_document_digest(json{{"nonce", commons_random_hex(16)},
                                                    {"plan_sha256", preview.plan_sha256}})
                         .substr(0, 24);
        preview.created_at_ms = now;
        preview.expires_at_ms = later_ms(now, kPreparedLifetimeMs);
        preview.contribution = std::move(built.document);

        json result = prepare_result_frame(false);
        // The view is taken before the insert, which moves the preview away.
        result["request"] = commons_preview_view(preview, now);
        insert_prepared_contribution(work, std::move(preview), now);
        return result;
    });
}

Result<json> approve_benchmark_contribution(BenchmarkCommonsState& state,
                                            const ApproveContributionRequest& request) {
    return state.locked([&](CommonsWork& work) -> Result<json> {
        // Read inside the lock, unlike in the preparation, so time spent waiting for the lock
        // counts against the preview's expiry.
        const std::uint64_t now = state.now();
        if (request.schema != "kelvanor.benchmark_commons.approve_request.v1" ||
            !request.privacy_acknowledged || !request.not_field_proof_acknowledged)
            return fail("Consentement Benchmark Commons incomplet.");
        const auto found =
            work.prepared_contributions.find(std::string(trim_white_space(request.request_id)));
        if (found == work.prepared_contributions.end())
            return fail("Apercu Benchmark Commons introuvable.");
        PreparedContribution& preview = found->second;
        // The three causes share one message. The preview is already expired at the exact
        // millisecond of `expires_at_ms`, and the stage test lets a preview be approved once: a
        // second call finds it no longer awaiting.
        if (request.plan_sha256 != preview.plan_sha256 || now >= preview.expires_at_ms ||
            preview.stage != PreviewStage::awaiting_human)
            return fail("Apercu Benchmark Commons expire, modifie ou deja utilise.");
        // The stored document is checked again before the stage changes, so a failure here leaves
        // the preview awaiting approval.
        TRY(validate_commons_contribution(preview.contribution));
        preview.stage = PreviewStage::approved;
        preview.approved_at_ms = now;
        // The approval has its own lifetime counted from now, not from what was left of the
        // preview's.
        preview.approval_expires_at_ms = later_ms(now, kApprovalLifetimeMs);
        return commons_preview_view(preview, now);
    });
}

Result<json> rotate_benchmark_commons_pseudonym(const AppHandle& app, BenchmarkCommonsState& state,
                                                const RotatePseudonymRequest& request) {
    // Tested before the lock is taken, so an unconfirmed request leaves the pending previews as
    // they were.
    if (request.schema != "kelvanor.benchmark_commons.rotate_request.v1" ||
        !request.confirmed_in_native_ui)
        return fail("Confirmation native requise pour changer le pseudonyme.");
    const std::uint64_t now = state.now();
    return state.locked([&](CommonsWork& work) -> Result<json> {
        // Previews carry the old pseudonym inside their documents, so they go first. If reading or
        // writing the registry then fails, they stay dropped and the caller gets the error.
        work.prepared_contributions.clear();
        const CommonsRegistryFile file = TRY(open_commons_registry(app));
        // A renewal during this read is replaced at once.
        CommonsRegistryRead read = TRY(read_commons_registry(file.path, now));
        // Replaces this one member; the rest of the registry, exports included, is written back as
        // it was read.
        read.registry["pseudonym"] = new_commons_pseudonym(now);
        TRY(write_commons_registry(file.path, read.registry, now));
        return json{
            {"schema", "kelvanor.benchmark_commons.rotate_result.v1"},
            {"contract_version", kCommonsContractVersion},
            {"pseudonym", read.registry["pseudonym"]},
            {"pending_previews_revoked", true},
            {"existing_exports_unchanged", true},
            {"network_sent", false},
        };
    });
}

} // namespace kelvanor
