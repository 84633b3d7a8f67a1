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
    TRY(seal_commons_document(document));
    return document;
}

Result<void> validate_commons_revocation(const json& document) {
    TRY(check_commons_schema_and_integrity(document, kRevocationSchema, "de revocation"));
    const std::string* id = find_json_member_text(document, "contribution_id");
    const bool conforming = holds_string(document, "contract_version", kCommonsContractVersion) &&
                            id && is_prefixed_hex(*id, "bc-", 24) &&
                            is_hex64(document.value("observation_sha256", json())) &&
                            is_hex64(document.value("document_sha256", json())) &&
                            member_is_commons_time(document, "revoked_at_ms") &&
                            holds_string(document, "reason", "local_owner_request") &&
                            holds_bool(document, "network_sent", false);
    if (!conforming)
        return fail("Revocation Benchmark Commons non conforme.");
    return {};
}

} // namespace kelvanor
