/*
 * Builds, reads and checks the document that records a local revocation. Building fills in the
 * fixed members and seals the result. Checking tests schema and integrity first, then reads the
 * members into a record and compares them. The reader itself refuses nothing: it reports a member
 * of the wrong type as absent, and the check turns that absence into a failure.
 */
#include "commons/commons_revocation.hpp"

#include "commons/commons_documents.hpp"
#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
namespace {

constexpr std::string_view kRevocationSchema = "kelvanor.benchmark_commons.revocation.v1";

} // namespace

Result<json> build_commons_revocation(std::string_view contribution_id,
                                      std::string_view observation_sha256,
                                      std::string_view document_sha256,
                                      std::uint64_t revoked_at_ms) {
    // The arguments go in unchecked; their form is tested in validate_commons_revocation. The two
    // strings under `limits` become an array, because the JSON library makes an object only from a
    // list of pairs that each start with a string.
    json document = {
        {"schema", kRevocationSchema},
        {"contract_version", kCommonsContractVersion},
        {"contribution_id", contribution_id},
        {"observation_sha256", observation_sha256},
        {"document_sha256", document_sha256},
        {"revoked_at_ms", revoked_at_ms},
        {"reason", "local_owner_request"},
        {"network_sent", false},
        {"limits",
         {"Cette revocation est locale tant qu'aucun service communautaire n'existe.",
          "Elle ne prouve pas qu'une copie partagee manuellement a ete supprimee."}},
    };
    // Sealing comes after the last member is set, so nothing is added to a sealed document.
    TRY(seal_commons_document(document));
    return document;
}

CommonsRevocationRecord read_commons_revocation(const json& document) {
    const auto text = [&document](std::string_view key) {
        return json_optional_text(find_json_member(document, key));
    };
    return {
        .contract_version = text("contract_version"),
        .contribution_id = text("contribution_id"),
        .observation_sha256 = text("observation_sha256"),
        .document_sha256 = text("document_sha256"),
        .revoked_at_ms = json_whole_count(find_json_member(document, "revoked_at_ms")),
        .reason = text("reason"),
        .network_sent = json_optional_bool(find_json_member(document, "network_sent")),
    };
}

Result<void> validate_commons_revocation(const json& document) {
    TRY(check_commons_schema_and_integrity(document, kRevocationSchema, "de revocation"));
    const CommonsRevocationRecord revocation = read_commons_revocation(document);
    const auto& id = revocation.contribution_id;
    // An absent optional equals no value, so a missing `network_sent` fails `== false`, where a
    // plain `!` would accept it. The time only has to be present: 0 passes.
    const bool conforming =
        revocation.contract_version == kCommonsContractVersion && id &&
        is_prefixed_hex(*id, "bc-", 24) && is_hex64_text(revocation.observation_sha256) &&
        is_hex64_text(revocation.document_sha256) && revocation.revoked_at_ms &&
        revocation.reason == "local_owner_request" && revocation.network_sent == false;
    if (!conforming)
        return fail("Revocation Benchmark Commons non conforme.");
    return {};
}

} // namespace kelvanor
