/*
 * Seals commons documents with a digest over their content and checks documents that claim to be
 * sealed. Validating a contribution goes from the outside in: schema and digest, then the
 * structure of the typed record, then the privacy flags, and last a search of the written text for
 * forbidden names. The first failure ends the check and its text is the answer. Sealing must
 * follow the last change to a document, otherwise the stored digest no longer matches.
 */
#include "commons/commons_documents.hpp"

#include "commons/commons_contribution_record.hpp"
#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/random_id.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {
namespace {

// The label is set into the middle of the sentence: "de contribution" gives "Empreinte de
// contribution absente."
IntegrityTexts commons_integrity_texts(std::string_view label) {
    return {
        .invalid_document = "Document Benchmark Commons invalide.",
        .missing_digest = "Empreinte " + std::string(label) + " absente.",
        .mismatch = "Empreinte " + std::string(label) + " incoherente.",
        .bad_kind = {},
    };
}

// The keys that must never appear in a contribution, as they stand in JSON
// text. A string value equal to one of them is refused too: the search runs
// on the written text.
constexpr std::array<std::string_view, 9> kForbiddenContributionNames = {
    "machine_key", "raw_scan",      "prompt",        "output_preview", "output_text",
    "hostname",    "account_email", "desktop_token", "path",
};

// Plain range comparisons do not depend on the locale and accept a negative char, which
// std::isxdigit must not be given without a cast.
bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The lengths are prefix plus 24 characters: 3 + 24 = 27 for the id, 5 + 24 = 29 for the
// pseudonym. The 24 characters are not checked as hex, so "bc-" followed by 24 times Z holds. The
// optionals are tested before they are dereferenced, so that order must stay.
bool contribution_structure_holds(const CommonsContributionRecord& document) {
    const auto& id = document.contribution_id;
    const auto& pseudonym = document.pseudonym;
    return document.contract_version == kCommonsContractVersion && id && id->starts_with("bc-") &&
           id->size() == 27 && pseudonym && pseudonym->starts_with("anon-") &&
           pseudonym->size() == 29 && is_hex64_text(document.observation_sha256) &&
           std::ranges::all_of(document.flags, &JsonFlag::holds) &&
           is_hex64_text(document.standard_prompt_sha256);
}

} // namespace

json commons_privacy_block() {
    json block = json::object();
    // Builder and check walk the same list, so a flag added there is written and required
    // together.
    for (const std::string_view flag : kCommonsPrivacyFlags)
        block[std::string(flag)] = false;
    return block;
}

Result<std::string> seal_commons_document(json& document) {
    if (!document.is_object())
        return fail("Document Benchmark Commons invalide.");
    // The document is handed over by move and set again only on success. After an error from here
    // the caller must not rely on its content.
    document = TRY(seal_document(std::move(document), {}, commons_integrity_texts("")));
    return document["integrity"]["digest"].get<std::string>();
}

Result<std::string> check_commons_schema_and_integrity(const json& document,
                                                       std::string_view schema,
                                                       std::string_view label) {
    if (!document.is_object() || !json_string_is(find_json_member(document, "schema"), schema))
        return fail("Schema " + std::string(label) + " invalide.");
    TRY(check_document_integrity(document, {}, commons_integrity_texts(label)));
    // The integrity check above has already refused an absent or malformed digest, so this lookup
    // finds a string.
    return document["integrity"]["digest"].get<std::string>();
}

Result<void> check_commons_privacy_block(const json& document) {
    // The presence test must come first: operator[] on a const object has undefined behaviour for
    // a missing key.
    if (!document.is_object() || !document.contains("privacy"))
        return fail("Bloc confidentialite Benchmark Commons absent.");
    const json& privacy = document["privacy"];
    for (const std::string_view flag : kCommonsPrivacyFlags) {
        // The object test sits inside the loop so that a privacy member such as true is reported
        // under the first flag, prompt_included.
        if (!privacy.is_object() || !json_bool_is(find_json_member(privacy, flag), false))
            return fail("Garantie de confidentialite " + std::string(flag) + " invalide.");
    }
    return {};
}

bool commons_object_has_exact_keys(const json& value,
                                   std::initializer_list<std::string_view> keys) {
    // Object keys are unique, so equal counts plus the presence of each listed key prove the same
    // set. This needs a list without repeats: {"a", "a"} would accept an object with members a and
    // b.
    if (!value.is_object() || value.size() != keys.size())
        return false;
    for (const std::string_view key : keys) {
        if (!value.contains(key))
            return false;
    }
    return true;
}

std::string commons_random_hex(std::size_t byte_count) {
    return random_id("", byte_count);
}

Result<std::string> validate_commons_contribution(const json& document) {
    std::string digest =
        TRY(check_commons_schema_and_integrity(document, kContributionSchema, "de contribution"));
    if (!contribution_structure_holds(read_commons_contribution(document)))
        return fail("Contribution Benchmark Commons non conforme.");
    TRY(check_commons_privacy_block(document));
    std::string text;
    try {
        // The strict handler throws on invalid UTF-8, which becomes a refusal instead of an
        // exception for the caller.
        text = document.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
        return fail("Contribution Benchmark Commons illisible.");
    }
    for (const std::string_view name : kForbiddenContributionNames) {
        // The quotes make the name match whole: "prompt" is refused, while "prompt_included",
        // which the privacy block itself needs, is not.
        const std::string pattern = "\"" + std::string(name) + "\"";
        if (text.find(pattern) != std::string::npos)
            return fail("Champ interdit dans la contribution: " + pattern + ".");
    }
    return digest;
}

bool is_prefixed_hex(std::string_view text, std::string_view prefix, std::size_t digits) {
    // The length test comes first, which also keeps the substr below within range.
    if (text.size() != prefix.size() + digits || !text.starts_with(prefix))
        return false;
    for (const char c : text.substr(prefix.size())) {
        if (!is_hex_digit(c))
            return false;
    }
    return true;
}

bool is_hex64_text(const std::optional<std::string>& text) {
    return text && is_prefixed_hex(*text, "", 64);
}

} // namespace kelvanor
