/*
 * Decides whether a server receipt belongs to a given contribution and makes exactly the expected
 * statements. The validate functions read the JSON into a record and hand it to the matching check
 * function. Each check goes from identity to promises to the digest declaration and stops at the
 * first failure, whose message names the failing group. On success the result is the digest the
 * server declared.
 */
#include "commons/commons_server_receipts.hpp"

#include "commons/commons_documents.hpp"
#include "core/canonical_json.hpp"

namespace kelvanor {
namespace {

// All three identifiers must match: a receipt with the right contribution id but another document
// digest belongs to a different export.
bool names_entry(const CommonsServerReceiptRecord& receipt, const CommonsEntryIdentity& expected) {
    return receipt.contribution_id == expected.contribution_id &&
           receipt.observation_sha256 == expected.observation_sha256 &&
           receipt.document_sha256 == expected.document_sha256;
}

// The proof flags must be present and false. A receipt that omits one is refused like one that
// claims it.
bool proof_understated(const CommonsServerReceiptRecord& receipt) {
    return receipt.proof.all(false);
}

// No hash is computed here. The returned digest has been checked for its form only, as the
// required `verification` text itself says.
Result<std::string>
check_server_digest_declaration(const CommonsServerDigestDeclaration& declaration) {
    if (!declaration.exact_members || declaration.algorithm != "SHA-256" ||
        declaration.scope != "opaque_server_receipt_correlation" ||
        declaration.verification != "format_and_binding_only_not_cryptographic")
        return fail("Declaration de digest serveur non conforme.");
    if (!declaration.digest || !is_sha256_hex(*declaration.digest))
        return fail("Digest declare du recu serveur invalide.");
    return *declaration.digest;
}

} // namespace

// The kind given to the reader must be the one the check expects; with the other, `exact_members`
// is false and the receipt is refused as detached.
Result<std::string> validate_commons_server_receipt(const json& document,
                                                    const CommonsEntryIdentity& expected) {
    return check_commons_server_receipt(
        read_commons_server_receipt(document, CommonsServerReceiptKind::submission), expected);
}

Result<std::string> validate_commons_server_revocation(const json& document,
                                                       const CommonsEntryIdentity& expected) {
    return check_commons_server_revocation(
        read_commons_server_receipt(document, CommonsServerReceiptKind::revocation), expected);
}

Result<std::string> check_commons_server_receipt(const CommonsServerReceiptRecord& receipt,
                                                 const CommonsEntryIdentity& expected) {
    // The time only has to be a whole number: 0 passes, and it is not compared with any clock.
    const bool attached =
        receipt.exact_members && receipt.schema == "kelvanor.benchmark_commons.server_receipt.v1" &&
        receipt.contract_version == kCommonsContractVersion && receipt.status == "accepted" &&
        names_entry(receipt, expected) && receipt.at_ms.has_value();
    if (!attached)
        return fail("Recu de soumission serveur detache de la contribution.");

    // The cohort key is tested apart because it is text and so has no place among the boolean
    // promises.
    if (!receipt.verification.all(true) || !is_hex64_text(receipt.cohort_key))
        return fail("Verification du recu serveur incomplete.");

    if (!receipt.network_exact_members || receipt.network_received != true ||
        receipt.network_transport != "authenticated_https_candidate")
        return fail("Trace reseau serveur invalide.");

    if (!proof_understated(receipt))
        return fail("Le recu serveur surestime la preuve.");

    if (!receipt.privacy.all(false))
        return fail("Garanties de confidentialite serveur invalides.");

    // Exactly 180 days: 179 is refused, and so is 180.0, which the reader reports as absent.
    if (!receipt.revocation.all(true) || !receipt.retention_exact_members ||
        receipt.retention_maximum_days != 180u || receipt.retention_revocation_supported != true)
        return fail("Retention ou revocation serveur non conforme.");

    return check_server_digest_declaration(receipt.declaration);
}

// Leaves out verification, network and retention, which this kind of receipt does not contain;
// testing them would refuse every revocation.
Result<std::string> check_commons_server_revocation(const CommonsServerReceiptRecord& receipt,
                                                    const CommonsEntryIdentity& expected) {
    // Unlike a submission, a revocation must also give its reason, and only this one is accepted.
    const bool attached = receipt.exact_members &&
                          receipt.schema == "kelvanor.benchmark_commons.server_revocation.v1" &&
                          receipt.contract_version == kCommonsContractVersion &&
                          receipt.status == "revoked" &&
                          receipt.reason == "authenticated_owner_request" &&
                          names_entry(receipt, expected) && receipt.at_ms.has_value();
    if (!attached)
        return fail("Recu de revocation serveur detache de la contribution.");
    if (!proof_understated(receipt))
        return fail("La revocation serveur surestime la preuve.");
    if (!receipt.privacy.all(false))
        return fail("Confidentialite de revocation serveur invalide.");
    return check_server_digest_declaration(receipt.declaration);
}

} // namespace kelvanor
