/*
 * Reads the members the export check needs out of a passport into a plain record, in one pass and
 * without judging them. Each text or flag is looked up by its JSON pointer, and a missing one is
 * left absent for the check to refuse. Each flag also carries the value the check expects of it.
 */
#include "proof/passport_record.hpp"

#include "core/json_pointer_lookup.hpp"

#include <array>

namespace kelvanor {
namespace {

// The six false entries stand before the six true ones, and the record's flags keep this order, so
// it decides which wrong flag is met first.
constexpr std::array<JsonFlagRule, 12> kPassportFlags{{
    {"/assurance/backend_rederived", false},
    {"/assurance/os_key_attested", false},
    {"/assurance/machine_identity_proven", false},
    {"/assurance/owner_identity_proven", false},
    {"/assurance/provenance_verified", false},
    {"/integrity/identity_signature", false},
    {"/privacy/local_generation", true},
    {"/privacy/excludes_account_tokens", true},
    {"/privacy/excludes_prompt_and_model_outputs", true},
    {"/privacy/excludes_personal_files", true},
    {"/privacy/excludes_ollama_storage_path", true},
    {"/privacy/machine_key_is_local_pseudonymous_identifier", true},
}};

} // namespace

PassportRecord read_passport(const json& passport) {
    const auto text = [&passport](std::string_view pointer) {
        return json_optional_text(find_json_pointer(passport, pointer));
    };
    return {
        .schema = text("/schema"),
        .document_kind = text("/document_kind"),
        .passport_version = text("/passport_version"),
        .integrity_algorithm = text("/integrity/algorithm"),
        .integrity_canonicalization = text("/integrity/canonicalization"),
        .integrity_verification_semantics = text("/integrity/verification_semantics"),
        .integrity_digest = text("/integrity/digest"),
        .flags = read_json_flags(passport, kPassportFlags),
    };
}

} // namespace kelvanor
