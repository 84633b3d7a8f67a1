/*
 * Builds signed proof bundles and verifies them, with one set of rules for both. Building checks
 * the two source documents, assembles the unsigned content, digests it, signs the digest and runs
 * the verifier on the result, so it returns nothing that verification would refuse. Verifying
 * reads the bundle into a record, checks its fixed texts, size and flags, checks both documents
 * again, and then ties the content to the digest and the digest to the key and signature. The
 * first failure ends either path, and no state is kept between calls.
 */
#include "proof/proof_bundle.hpp"

#include "core/base64.hpp"
#include "core/canonical_json.hpp"
#include "evidence/evidence_verification.hpp"
#include "proof/ledger_export_record.hpp"
#include "proof/passport_check.hpp"
#include "proof/proof_bundle_record.hpp"
#include "proof/proof_flag.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

constexpr const char* kLedgerSchema = "kelvanor.evidence_ledger.v2";
constexpr const char* kAssuranceLevel = "local_installation_continuity";

// The view borrows the caller's bytes and is valid only while they live; both uses hand it
// straight to base64_encode.
std::string_view as_text(const auto& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The id is derived, not random: the same time, digests and ledger head give the same id again. It
// is "proof-" followed by the first 24 hex characters of the seed's digest, 30 characters in all.
std::string export_id_for(std::uint64_t generated_at_ms, const std::string& passport_sha256,
                          const std::string& ledger_sha256, const std::string& head) {
    const json seed = {{"generated_at_ms", generated_at_ms},
                       {"ledger_head_sha256", head},
                       {"ledger_sha256", ledger_sha256},
                       {"passport_sha256", passport_sha256}};
    return "proof-" + canonical_document_digest(seed, FloatForm::ecmascript).substr(0, 24);
}

// Holds everything the digest covers; the caller adds integrity and signature afterwards, since
// neither can cover itself. The fixed texts and flags must match what check_identity and
// kBundleFlags ask for, value for value, or build_proof_bundle refuses its own output.
json unsigned_bundle(const json& passport, const json& ledger, const LedgerExportRecord& read,
                     const ProofSigningKey& key, std::uint64_t generated_at_ms,
                     const std::string& passport_sha256, const std::string& ledger_sha256) {
    // A ledger without a head gives the empty text here. The export id is seeded with that text,
    // while the reference is written as null, which reads back as absent and so equals the
    // ledger's own absent head.
    const std::string head = read.head_digest.value_or("");
    return {
        {"schema", "kelvanor.proof_bundle.v1"},
        {"bundle_version", "1.0.0"},
        {"export_id", export_id_for(generated_at_ms, passport_sha256, ledger_sha256, head)},
        {"generated_at_ms", generated_at_ms},
        {"issuer",
         {{"application", "Kelvanor Local Tarvelo"},
          {"scope", "local_installation"},
          {"network_notary", false}}},
        {"documents", {{"passport", passport}, {"evidence_ledger", ledger}}},
        {"references",
         {{"passport_sha256", passport_sha256},
          {"ledger_sha256", ledger_sha256},
          {"ledger_entries", read.entries.value_or(0)},
          {"ledger_head_sha256", head.empty() ? json(nullptr) : json(head)}}},
        {"assurance",
         {{"level", kAssuranceLevel},
          {"tamper_evident_after_export", true},
          {"signature_created_in_native_backend", true},
          {"private_key_exported", false},
          {"hardware_attested", false},
          {"machine_identity_verified", false},
          {"owner_identity_verified", false},
          {"kelvanor_server_notarized", false},
          {"network_verified", false}}},
        {"privacy",
         {{"local_only", true},
          {"network_used", false},
          {"raw_prompts_included", false},
          {"raw_model_outputs_included", false},
          {"account_tokens_included", false},
          {"personal_files_included", false},
          {"private_key_included", false}}},
        {"limitations",
         {"La signature prouve l'integrite du dossier apres export et la continuite de la cle "
          "de cette installation locale.",
          "La signature ne prouve ni l'identite du proprietaire, ni l'authenticite du materiel, "
          "ni une notarisation par Kelvanor.",
          "Les documents sources conservent leur propre niveau d'assurance : coherence locale, "
          "pas provenance materielle."}},
        {"signer",
         {{"key_id", proof_key_id(key.public_key)},
          {"public_key_base64", base64_encode(as_text(key.public_key))},
          {"key_storage", "local_app_data_not_exported"}}},
    };
}

// The record's texts are optional, and an absent one is unequal to any string, so a missing member
// fails here just as a wrong one does.
Result<void> check_identity(const ProofBundleRecord& bundle) {
    if (bundle.schema != "kelvanor.proof_bundle.v1" || bundle.bundle_version != "1.0.0" ||
        bundle.issuer_application != "Kelvanor Local Tarvelo" ||
        bundle.issuer_scope != "local_installation" || bundle.assurance_level != kAssuranceLevel ||
        bundle.signer.key_storage != "local_app_data_not_exported")
        return fail("Dossier de preuve Kelvanor incompatible.");
    return {};
}

// Compares what the bundle says of its two documents with what was just read from them; `p` and
// `l` are the passport and ledger digests returned by the documents' own checks.
Result<void> check_references(const ProofBundleReferences& references,
                              const LedgerExportRecord& ledger, const std::string& p,
                              const std::string& l) {
    const auto reported = references.ledger_entries;
    const auto counted = ledger.entries;
    // Presence is compared before value, so a count on one side only is a mismatch, and `counted`
    // is dereferenced only when both exist. Two against two passes, two against three fails, and
    // two absent counts match.
    const bool counts_match = reported.has_value() == counted.has_value() &&
                              (!reported || *reported == static_cast<std::uint64_t>(*counted));
    if (references.passport_sha256 != p || references.ledger_sha256 != l || !counts_match)
        return fail("References du dossier de preuve incoherentes.");
    if (references.ledger_head_sha256 != ledger.head_digest)
        return fail("Tete Evidence Ledger du dossier incoherente.");
    return {};
}

// Holds the bundle to the one combination of algorithms, scope and payload the verifier
// implements; no member can select another. The digest returned is the stored one, well formed but
// not yet compared with the content.
Result<std::string> check_signature_contract(const ProofBundleRecord& bundle) {
    const auto digest = is_sha256_hex(bundle.integrity.digest);
    if (!digest || bundle.integrity.algorithm != "SHA-256" ||
        bundle.integrity.canonicalization != "recursive-key-sort-json-v1" ||
        bundle.integrity.scope != "document_without_integrity_and_signature" ||
        bundle.signature.algorithm != "Ed25519" ||
        bundle.signature.signed_payload != "integrity.digest_ascii" ||
        bundle.signature.kind != "local_installation_signature_not_identity_attestation")
        return fail("Contrat de signature du dossier invalide.");
    return *digest;
}

Result<Ed25519PublicKey> check_public_key(const ProofBundleSigner& signer) {
    // A missing key becomes the empty text, which decodes to no bytes and so fails on its length,
    // not as unreadable.
    const auto bytes = base64_decode(signer.public_key_base64.value_or(""));
    if (!bytes)
        return fail("Cle publique du dossier illisible.");
    Ed25519PublicKey key{};
    if (bytes->size() != key.size())
        return fail("Cle publique du dossier invalide.");
    // std::copy does not check its destination, so the length test must come first: the array
    // holds the 32 bytes of an Ed25519 key, and longer input would be written past its end.
    std::copy(bytes->begin(), bytes->end(), key.begin());
    // Not every 32-byte value is a valid Ed25519 public key, so the right length is not enough.
    if (!ed25519_public_key_is_valid(key))
        return fail("Cle publique du dossier invalide.");
    return key;
}

Result<void> check_signature(const ProofBundleSignature& signature_read,
                             const Ed25519PublicKey& key, const std::string& digest) {
    // A missing member is the empty text, which decodes to no bytes.
    const auto bytes = base64_decode(signature_read.signature_base64.value_or(""));
    if (!bytes)
        return fail("Signature du dossier illisible.");
    Ed25519Signature signature{};
    if (bytes->size() != signature.size())
        return fail("Signature du dossier invalide.");
    std::copy(bytes->begin(), bytes->end(), signature.begin());
    // The signed message is the digest's text, its 64 hex characters, not the 32 bytes they
    // encode. build_proof_bundle signs the same text; changing one side alone would make every
    // signature fail.
    if (!ed25519_verify(key, digest, signature))
        return fail("Signature locale du dossier non reconnue.");
    return {};
}

} // namespace

// `read` must come from this same `ledger`: schema and digest are taken from the record, while the
// sensitive-field search and the contract check work on the document itself. The schema goes
// first, so a ledger of another version is reported as such and not through a later check.
Result<std::string> validate_ledger_for_export(const json& ledger, const LedgerExportRecord& read) {
    if (read.schema != kLedgerSchema)
        return fail("Version Evidence Ledger incompatible avec l'export.");
    if (find_sensitive_field(ledger))
        return fail("Evidence Ledger refuse: un champ sensible ou brut est present.");
    TRY(check_evidence_ledger_contract(ledger));
    const auto digest = is_sha256_hex(read.integrity_digest);
    if (!digest)
        return fail("Checksum Evidence Ledger absent.");
    return *digest;
}

Result<json> build_proof_bundle(const json& passport, const json& ledger,
                                const ProofSigningKey& key, std::uint64_t generated_at_ms) {
    const std::string passport_sha256 = TRY(check_passport_for_export(passport));
    const LedgerExportRecord read = read_ledger_for_export(ledger);
    const std::string ledger_sha256 = TRY(validate_ledger_for_export(ledger, read));
    json bundle = unsigned_bundle(passport, ledger, read, key, generated_at_ms, passport_sha256,
                                  ledger_sha256);
    // Taken before integrity and signature are added, so that verification can reproduce it by
    // leaving those two members out.
    const std::string digest = canonical_document_digest(bundle, FloatForm::ecmascript);
    const auto signature = ed25519_sign(key.seed.view(), digest);
    if (!signature)
        return fail("Signature locale du dossier impossible.");
    bundle["integrity"] = {{"algorithm", "SHA-256"},
                           {"canonicalization", "recursive-key-sort-json-v1"},
                           {"scope", "document_without_integrity_and_signature"},
                           {"digest", digest}};
    bundle["signature"] = {{"algorithm", "Ed25519"},
                           {"signed_payload", "integrity.digest_ascii"},
                           {"signature_base64", base64_encode(as_text(*signature))},
                           {"kind", "local_installation_signature_not_identity_attestation"}};
    // This is also where the total size is tested: two documents that are valid alone but bring
    // the bundle above 4,194,304 bytes give an error here, after signing, and no bundle.
    TRY(verify_proof_bundle(bundle));
    return bundle;
}

Result<json> verify_proof_bundle(const json& bundle) {
    const ProofBundleRecord read = read_proof_bundle(bundle);
    TRY(check_identity(read));
    // The limit itself is allowed: a bundle of exactly 4,194,304 bytes passes.
    if (compact_json_size(bundle) > kProofBundleMaxBytes)
        return fail("Dossier de preuve trop volumineux.");
    if (find_sensitive_field(bundle))
        return fail("Dossier refuse: un champ sensible ou brut est present.");
    for (const JsonFlag& flag : read.flags)
        TRY(require_proof_flag(flag));
    // A missing document leaves a null pointer in the record. Both pointers are dereferenced
    // below, so these two tests must stay ahead of the document checks.
    if (read.passport == nullptr)
        return fail("Instantane absent du dossier.");
    if (read.ledger == nullptr)
        return fail("Evidence Ledger absent du dossier.");
    const std::string passport_sha256 = TRY(check_passport_for_export(*read.passport));
    const LedgerExportRecord ledger = read_ledger_for_export(*read.ledger);
    const std::string ledger_sha256 = TRY(validate_ledger_for_export(*read.ledger, ledger));
    TRY(check_references(read.references, ledger, passport_sha256, ledger_sha256));
    const std::string digest = TRY(check_signature_contract(read));
    // Every member but these two is covered, known to the format or not.
    if (canonical_digest_without(bundle, {"integrity", "signature"}, FloatForm::ecmascript) !=
        digest)
        return fail("Integrite du dossier de preuve invalide.");
    // The digest now matches the content, signer included. The key id is computed from the key and
    // then compared, so a bundle cannot carry one key and name another.
    const Ed25519PublicKey key = TRY(check_public_key(read.signer));
    const std::string key_id = proof_key_id(key);
    if (read.signer.key_id != key_id)
        return fail("Identifiant de cle du dossier incoherent.");
    TRY(check_signature(read.signature, key, digest));
    // Reached only when all the checks above have passed. Export id, time and entry count are
    // copied as written in the bundle; the digests and key id are the values the checks worked
    // with.
    return json{{"schema", "kelvanor.proof_export_verification.v1"},
                {"valid", true},
                {"export_id", read.export_id},
                {"generated_at_ms", read.generated_at_ms},
                {"document_sha256", digest},
                {"signature_algorithm", "Ed25519"},
                {"key_id", key_id},
                {"assurance", kAssuranceLevel},
                {"ledger_entries", read.references.ledger_entries_as_written},
                {"passport_sha256", passport_sha256},
                {"ledger_sha256", ledger_sha256},
                {"hardware_attested", false},
                {"owner_identity_verified", false},
                {"kelvanor_server_notarized", false},
                {"network_used", false}};
}

} // namespace kelvanor
