/*
 * Seals and checks the integrity block of stack arena documents, validates short user texts and
 * compares JSON values by their canonical text. Sealing and checking both normalise numbers, so a
 * document gives the same digest before and after its integral floats became integers.
 */
#include "tolvenar_stack_arena/stack_documents.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"

namespace kelvanor {
namespace {

constexpr IntegrityOptions kStackIntegrity{.normalize = true, .provenance_fields = true};

} // namespace

// The document is moved into the sealing and assigned back only on success, so a caller must not
// rely on its content after an error.
Result<void> seal_stack_document(json& document) {
    IntegrityTexts texts;
    texts.invalid_document = "Document Tolvenar Stack Arena invalide.";
    document = TRY(seal_document(std::move(document), kStackIntegrity, texts));
    return {};
}

Result<std::string> check_stack_document_integrity(const json& document, std::string_view label) {
    const std::string name(label);
    const json* digest = find_json_pointer(document, "/integrity/digest");
    // Only the shape is tested here. An upper-case digest gets past this line and fails later,
    // when the recomputed one is compared.
    if (!digest || !digest->is_string() || !is_sha256_hex(digest->get<std::string>()))
        return fail("Empreinte " + name + " absente.");
    const json* kind = find_json_pointer(document, "/integrity/kind");
    const json* authenticated = find_json_pointer(document, "/integrity/provenance_authenticated");
    if (!kind || *kind != "integrity_digest_not_signature" || !authenticated ||
        !authenticated->is_boolean() || authenticated->get<bool>())
        return fail("Le controle d'integrite " + name +
                    " ne doit pas etre presente comme une signature.");
    if (!document.is_object())
        return fail("Document " + name + " invalide.");
    IntegrityTexts texts;
    texts.missing_digest = "Empreinte " + name + " absente.";
    texts.mismatch = "Empreinte " + name + " incoherente.";
    TRY(check_document_integrity(document, {.normalize = true}, texts));
    return digest->get<std::string>();
}

Result<std::string> check_stack_text(std::string_view text, std::size_t min_chars,
                                     std::size_t max_chars, std::string_view label) {
    const std::string_view trimmed = trim_white_space(text);
    const std::size_t count = count_scalars(trimmed);
    bool clean = count >= min_chars && count <= max_chars;
    // Stepping by whole scalars keeps continuation bytes from passing for C1 controls: "É" is C3
    // 89, and 0x89 alone would be refused.
    for (std::size_t i = 0; clean && i < trimmed.size();) {
        const auto [scalar, length] = utf8_scalar_at(trimmed, i);
        clean = !(scalar <= 0x1F || (scalar >= 0x7F && scalar <= 0x9F) || scalar == U'<' ||
                  scalar == U'>');
        i += length;
    }
    if (!clean)
        return fail(std::string(label) + " invalide.");
    return std::string(trimmed);
}

bool same_json_value(const json& a, const json& b) {
    return canonical_text(a) == canonical_text(b);
}

// An absent member differs from one that is present and null.
bool same_optional_json_value(const json* a, const json* b) {
    if (!a || !b)
        return !a && !b;
    return same_json_value(*a, *b);
}

} // namespace kelvanor
