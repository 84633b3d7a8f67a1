/*
 * Turns a bundle document into the record verification works on, by looking up each member under
 * its JSON pointer. Nothing is refused here: an absent member stays an empty optional, a null
 * value or a null pointer, and the checks decide what that means. Texts, flags and the as-written
 * values are held by the record itself, while the passport and ledger are only pointed to.
 */
#include "proof/proof_bundle_record.hpp"

#include "core/json_pointer_lookup.hpp"

#include <array>
#include <string_view>

namespace kelvanor {
namespace {

// Thirteen flags must be false, then three must be true. The order is kept in the record and sets
// which wrong flag is reported first. The record test also relies on it, expecting
// /privacy/network_used at index 7.
constexpr std::array<JsonFlagRule, 16> kBundleFlags{{
    {"/assurance/hardware_attested", false},
    {"/assurance/machine_identity_verified", false},
    {"/assurance/owner_identity_verified", false},
    {"/assurance/kelvanor_server_notarized", false},
    {"/assurance/network_verified", false},
    {"/assurance/private_key_exported", false},
    {"/issuer/network_notary", false},
    {"/privacy/network_used", false},
    {"/privacy/raw_prompts_included", false},
    {"/privacy/raw_model_outputs_included", false},
    {"/privacy/account_tokens_included", false},
    {"/privacy/personal_files_included", false},
    {"/privacy/private_key_included", false},
    {"/assurance/tamper_evident_after_export", true},
    {"/assurance/signature_created_in_native_backend", true},
    {"/privacy/local_only", true},
}};

} // namespace

ProofBundleRecord read_proof_bundle(const json& bundle) {
    const auto text = [&bundle](std::string_view pointer) {
        return json_optional_text(find_json_pointer(bundle, pointer));
    };
    // Designated initializers must follow the order of the struct's fields. The ledger entry count
    // is read twice: as a whole number to compare with the ledger, and as written for the
    // verification summary. A text "2" would leave the first absent while the second keeps the
    // text.
    return {
        .schema = text("/schema"),
        .bundle_version = text("/bundle_version"),
        .issuer_application = text("/issuer/application"),
        .issuer_scope = text("/issuer/scope"),
        .assurance_level = text("/assurance/level"),
        .export_id = json_copy_or_null(bundle, "/export_id"),
        .generated_at_ms = json_copy_or_null(bundle, "/generated_at_ms"),
        .flags = read_json_flags(bundle, kBundleFlags),
        .passport = find_json_pointer(bundle, "/documents/passport"),
        .ledger = find_json_pointer(bundle, "/documents/evidence_ledger"),
        .references = {.passport_sha256 = text("/references/passport_sha256"),
                       .ledger_sha256 = text("/references/ledger_sha256"),
                       .ledger_head_sha256 = text("/references/ledger_head_sha256"),
                       .ledger_entries = json_whole_count(
                           find_json_pointer(bundle, "/references/ledger_entries")),
                       .ledger_entries_as_written =
                           json_copy_or_null(bundle, "/references/ledger_entries")},
        .integrity = {.digest = text("/integrity/digest"),
                      .algorithm = text("/integrity/algorithm"),
                      .canonicalization = text("/integrity/canonicalization"),
                      .scope = text("/integrity/scope")},
        .signature = {.algorithm = text("/signature/algorithm"),
                      .signed_payload = text("/signature/signed_payload"),
                      .kind = text("/signature/kind"),
                      .signature_base64 = text("/signature/signature_base64")},
        .signer = {.key_id = text("/signer/key_id"),
                   .public_key_base64 = text("/signer/public_key_base64"),
                   .key_storage = text("/signer/key_storage")},
    };
}

} // namespace kelvanor
