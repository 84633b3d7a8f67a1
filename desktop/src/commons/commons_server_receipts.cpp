#include "commons/commons_server_receipts.hpp"

#include "commons/commons_documents.hpp"
#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
namespace {

bool names_entry(const json& receipt, const CommonsEntryIdentity& expected) {
    return holds_string(receipt, "contribution_id", expected.contribution_id) &&
           holds_string(receipt, "observation_sha256", expected.observation_sha256) &&
           holds_string(receipt, "document_sha256", expected.document_sha256);
}

// An object with exactly these members, each the boolean `value`.
bool exact_flags(const json& object, std::initializer_list<std::string_view> keys, bool value) {
    if (!commons_object_has_exact_keys(object, keys))
        return false;
    for (const std::string_view key : keys) {
        if (!holds_bool(object, key, value))
            return false;
    }
    return true;
}

bool proof_understated(const json& receipt) {
    return exact_flags(member_or_null(receipt, "proof"),
                       {"field_test_proof", "community_verified", "leaderboard_eligible"}, false);
}

} // namespace

Result<std::string> check_server_digest_declaration(const json& document) {
    const json& declaration = member_or_null(document, "server_digest_declaration");
    if (!commons_object_has_exact_keys(declaration,
                                       {"algorithm", "scope", "verification", "digest"}) ||
        !holds_string(declaration, "algorithm", "SHA-256") ||
        !holds_string(declaration, "scope", "opaque_server_receipt_correlation") ||
        !holds_string(declaration, "verification", "format_and_binding_only_not_cryptographic"))
        return fail("Declaration de digest serveur non conforme.");
    const std::string* digest = find_json_member_text(declaration, "digest");
    if (!digest || !is_sha256_hex(*digest))
        return fail("Digest declare du recu serveur invalide.");
    return *digest;
}

Result<std::string> validate_commons_server_receipt(const json& receipt,
                                                    const CommonsEntryIdentity& expected) {
    const bool attached =
        commons_object_has_exact_keys(receipt,
                                      {"schema", "contract_version", "status", "contribution_id",
                                       "observation_sha256", "document_sha256", "accepted_at_ms",
                                       "verification", "network", "proof", "privacy", "revocation",
                                       "retention", "server_digest_declaration"}) &&
        holds_string(receipt, "schema", "kelvanor.benchmark_commons.server_receipt.v1") &&
        holds_string(receipt, "contract_version", kCommonsContractVersion) &&
        holds_string(receipt, "status", "accepted") && names_entry(receipt, expected) &&
        member_is_commons_time(receipt, "accepted_at_ms");
    if (!attached)
        return fail("Recu de soumission serveur detache de la contribution.");

    const json& verification = receipt["verification"];
    if (!commons_object_has_exact_keys(verification, {"document_integrity", "machine_account_match",
                                                      "benchmark_account_match",
                                                      "server_deduplicated", "cohort_key"}) ||
        !holds_bool(verification, "document_integrity", true) ||
        !holds_bool(verification, "machine_account_match", true) ||
        !holds_bool(verification, "benchmark_account_match", true) ||
        !holds_bool(verification, "server_deduplicated", true) ||
        !is_hex64(verification["cohort_key"]))
        return fail("Verification du recu serveur incomplete.");

    const json& network = receipt["network"];
    if (!commons_object_has_exact_keys(network, {"received", "transport"}) ||
        !holds_bool(network, "received", true) ||
        !holds_string(network, "transport", "authenticated_https_candidate"))
        return fail("Trace reseau serveur invalide.");

    if (!proof_understated(receipt))
        return fail("Le recu serveur surestime la preuve.");

    if (!exact_flags(receipt["privacy"],
                     {"account_identifier_returned", "machine_identifier_returned",
                      "subject_key_returned", "ip_stored_in_commons_record",
                      "user_agent_stored_in_commons_record", "raw_prompt_stored",
                      "model_output_stored"},
                     false))
        return fail("Garanties de confidentialite serveur invalides.");

    const json& retention = receipt["retention"];
    const json* maximum_days = retention.is_object() && retention.contains("maximum_days")
                                   ? &retention["maximum_days"]
                                   : nullptr;
    if (!exact_flags(receipt["revocation"], {"available_to_authenticated_owner"}, true) ||
        !commons_object_has_exact_keys(retention, {"maximum_days", "revocation_supported"}) ||
        !maximum_days || !is_commons_time(*maximum_days) ||
        maximum_days->get<std::uint64_t>() != 180 ||
        !holds_bool(retention, "revocation_supported", true))
        return fail("Retention ou revocation serveur non conforme.");

    return check_server_digest_declaration(receipt);
}

Result<std::string> validate_commons_server_revocation(const json& receipt,
                                                       const CommonsEntryIdentity& expected) {
    const bool attached =
        commons_object_has_exact_keys(receipt, {"schema", "contract_version", "status",
                                                "contribution_id", "observation_sha256",
                                                "document_sha256", "revoked_at_ms", "reason",
                                                "proof", "privacy", "server_digest_declaration"}) &&
        holds_string(receipt, "schema", "kelvanor.benchmark_commons.server_revocation.v1") &&
        holds_string(receipt, "contract_version", kCommonsContractVersion) &&
        holds_string(receipt, "status", "revoked") &&
        holds_string(receipt, "reason", "authenticated_owner_request") &&
        names_entry(receipt, expected) && member_is_commons_time(receipt, "revoked_at_ms");
    if (!attached)
        return fail("Recu de revocation serveur detache de la contribution.");
    if (!proof_understated(receipt))
        return fail("La revocation serveur surestime la preuve.");
    if (!exact_flags(
            receipt["privacy"],
            {"account_identifier_returned", "machine_identifier_returned", "subject_key_returned"},
            false))
        return fail("Confidentialite de revocation serveur invalide.");
    return check_server_digest_declaration(receipt);
}

} // namespace kelvanor
