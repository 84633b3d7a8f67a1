#include "proof/passport_check.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {
namespace {

constexpr std::array<std::string_view, 19> kDenyList = {
    "access_token",
    "account_token",
    "authorization",
    "cookie",
    "credential",
    "credentials",
    "hostname",
    "ollama_storage_path",
    "output_preview",
    "output_text",
    "password",
    "personal_path",
    "private_key",
    "prompt",
    "raw_model_output",
    "raw_prompt",
    "refresh_token",
    "secret",
    "token",
};

// Only ASCII letters: other bytes of a key, UTF-8 included, stay as they are.
std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

bool is_lower_hex_64(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

std::size_t compact_json_size(const json& value) {
    return canonical_text(value, FloatForm::ecmascript).size();
}

bool find_key_at_any_depth(const json& value, std::span<const std::string_view> keys) {
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            if (std::find(keys.begin(), keys.end(), lower_ascii(key)) != keys.end() ||
                find_key_at_any_depth(member, keys))
                return true;
        }
    } else if (value.is_array()) {
        return std::any_of(value.begin(), value.end(), [keys](const json& element) {
            return find_key_at_any_depth(element, keys);
        });
    }
    return false;
}

bool find_sensitive_field(const json& value) {
    return find_key_at_any_depth(value, kDenyList);
}

Result<void> require_proof_flag(const json& document, std::string_view pointer, bool expected) {
    const json* found = find_json_pointer(document, pointer);
    if (found != nullptr && found->is_boolean() && found->get<bool>() == expected)
        return {};
    return fail("Contrat de preuve invalide: " + std::string(pointer) + " doit valoir " +
                (expected ? "true" : "false") + ".");
}

Result<std::string> check_passport_for_export(const json& passport) {
    if (!json_text_is(passport, "/schema", "kelvanor.ai_capability_passport.v1") ||
        !json_text_is(passport, "/document_kind", "capability_snapshot") ||
        !json_text_is(passport, "/passport_version", "1.6.0"))
        return fail("Instantane de capacites incompatible avec l'export.");
    if (compact_json_size(passport) > kPassportMaxBytes)
        return fail("Instantane de capacites trop volumineux.");
    if (find_sensitive_field(passport))
        return fail("Instantane refuse: un champ sensible ou brut est present.");
    if (!json_text_is(passport, "/integrity/algorithm", "SHA-256") ||
        !json_text_is(passport, "/integrity/canonicalization", "recursive-key-sort-json-v1") ||
        !json_text_is(passport, "/integrity/verification_semantics", "coherence_not_provenance"))
        return fail("Contrat d'integrite de l'instantane invalide.");
    for (const char* pointer :
         {"/assurance/backend_rederived", "/assurance/os_key_attested",
          "/assurance/machine_identity_proven", "/assurance/owner_identity_proven",
          "/assurance/provenance_verified", "/integrity/identity_signature"})
        TRY(require_proof_flag(passport, pointer, false));
    for (const char* pointer :
         {"/privacy/local_generation", "/privacy/excludes_account_tokens",
          "/privacy/excludes_prompt_and_model_outputs", "/privacy/excludes_personal_files",
          "/privacy/excludes_ollama_storage_path",
          "/privacy/machine_key_is_local_pseudonymous_identifier"})
        TRY(require_proof_flag(passport, pointer, true));

    const json* stored = find_json_pointer(passport, "/integrity/digest");
    const std::string digest =
        lower_ascii(stored != nullptr && stored->is_string() ? stored->get<std::string>() : "");
    if (!is_lower_hex_64(digest))
        return fail("Checksum de l'instantane absent ou invalide.");
    // The page seals the passport in its own number form.
    json unsealed = passport;
    unsealed.erase("integrity");
    if (canonical_document_digest(unsealed, FloatForm::ecmascript) != digest)
        return fail("Checksum de l'instantane incoherent.");
    return digest;
}

} // namespace kelvanor
