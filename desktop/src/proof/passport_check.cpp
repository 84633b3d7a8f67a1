/*
 * Checks a sealed passport and answers its digest, stopping at the first rule it breaks. The
 * members are read once into a record that serves the version, contract and flag checks, while the
 * size, the key walk and the hash work on the document itself. The digest is recomputed last, once
 * the contract has fixed how it is made. The key walk takes its key set as an argument, so other
 * checks can share it.
 */
#include "proof/passport_check.hpp"

#include "core/canonical_json.hpp"
#include "mcp/passport_record.hpp"
#include "proof/proof_flag.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {
namespace {

// Entries must be in lower case, as only the document's key is lowered before the comparison. They
// match whole keys, which is why `credential` and `credentials` both stand here.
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

// Expects text that is already lowered, since A to F fail here. 64 digits are the 32 bytes of a
// SHA-256.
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
            // The key decides whatever its value is, so a null member is found too.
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

Result<std::string> check_passport_for_export(const json& passport) {
    const PassportRecord read = read_passport(passport);
    if (read.schema != "kelvanor.ai_capability_passport.v1" ||
        read.document_kind != "capability_snapshot" || read.passport_version != "1.6.0")
        return fail("Instantane de capacites incompatible avec l'export.");
    if (compact_json_size(passport) > kPassportMaxBytes)
        return fail("Instantane de capacites trop volumineux.");
    if (find_sensitive_field(passport))
        return fail("Instantane refuse: un champ sensible ou brut est present.");
    if (read.integrity_algorithm != "SHA-256" ||
        read.integrity_canonicalization != "recursive-key-sort-json-v1" ||
        read.integrity_verification_semantics != "coherence_not_provenance")
        return fail("Contrat d'integrite de l'instantane invalide.");
    // The first flag without its required value ends the check, and its own text is the answer.
    for (const JsonFlag& flag : read.flags)
        TRY(require_proof_flag(flag));

    // Lowering comes before the hex test and the comparison, so a digest sent in upper case can
    // pass both and is answered in lower case.
    const std::string digest = lower_ascii(read.integrity_digest.value_or(""));
    if (!is_lower_hex_64(digest))
        return fail("Checksum de l'instantane absent ou invalide.");
    // The page seals the passport in its own number form.
    json unsealed = passport;
    // The digest cannot cover the block that holds it, so that block is taken out of a copy and
    // `passport` stays whole.
    unsealed.erase("integrity");
    if (canonical_document_digest(unsealed, FloatForm::ecmascript) != digest)
        return fail("Checksum de l'instantane incoherent.");
    return digest;
}

} // namespace kelvanor
