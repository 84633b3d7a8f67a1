/*
 * Reads a passport's JSON into plain values, using fixed tables of pointers and the boolean
 * expected at each. The claims are read once and put ahead of the rest in both flag lists, so the
 * two checks meet the same entries first. Nothing is refused here: whether a flag holds is left to
 * the caller.
 */
#include "mcp/passport_record.hpp"

#include "core/json_pointer_lookup.hpp"

#include <array>

namespace kelvanor {
namespace {

// What the passport must not claim: both checks test these first.
constexpr std::array<JsonFlagRule, 6> kClaimsNotMade{{
    {"/assurance/backend_rederived", false},
    {"/assurance/os_key_attested", false},
    {"/assurance/machine_identity_proven", false},
    {"/assurance/owner_identity_proven", false},
    {"/assurance/provenance_verified", false},
    {"/integrity/identity_signature", false},
}};

// Joined after the six claims, these bring `flags` to 6 + 6 = 12 entries.
constexpr std::array<JsonFlagRule, 6> kPrivacyPromises{{
    {"/privacy/local_generation", true},
    {"/privacy/excludes_account_tokens", true},
    {"/privacy/excludes_prompt_and_model_outputs", true},
    {"/privacy/excludes_personal_files", true},
    {"/privacy/excludes_ollama_storage_path", true},
    {"/privacy/machine_key_is_local_pseudonymous_identifier", true},
}};

// Goes into `bridge_flags` only, which so has 6 + 1 = 7 entries with this one last.
constexpr std::array<JsonFlagRule, 1> kPortableForm{{
    {"/assurance/portable_unsigned_json", true},
}};

// Takes `first` by value, so the caller's claims stay whole and can be joined again with another
// tail.
std::vector<JsonFlag> joined(std::vector<JsonFlag> first, const std::vector<JsonFlag>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

} // namespace

PassportRecord read_passport(const json& passport) {
    const auto text = [&passport](std::string_view pointer) {
        return json_optional_text(find_json_pointer(passport, pointer));
    };
    const std::vector<JsonFlag> claims = read_json_flags(passport, kClaimsNotMade);
    return {
        .schema = text("/schema"),
        .document_kind = text("/document_kind"),
        .passport_version = text("/passport_version"),
        .assurance_level = text("/assurance/level"),
        .assurance_producer_layer = text("/assurance/producer_layer"),
        .assurance_digest_generated_by = text("/assurance/digest_generated_by"),
        .integrity_algorithm = text("/integrity/algorithm"),
        .integrity_canonicalization = text("/integrity/canonicalization"),
        .integrity_verification_semantics = text("/integrity/verification_semantics"),
        .integrity_digest = text("/integrity/digest"),
        .flags = joined(claims, read_json_flags(passport, kPrivacyPromises)),
        .bridge_flags = joined(claims, read_json_flags(passport, kPortableForm)),
    };
}

} // namespace kelvanor
