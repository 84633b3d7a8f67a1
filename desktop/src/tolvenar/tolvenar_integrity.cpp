/*
 * Wraps the generic document sealing with Tolvenar's own French error texts. Attaching rewrites
 * the caller's document in place, and checking hands back the stored digest once it has passed
 * both tests.
 */
#include "tolvenar/tolvenar_integrity.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
namespace {

IntegrityTexts tolvenar_integrity_texts(std::string_view label) {
    const std::string name(label);
    return {"Document Tolvenar invalide.", "Empreinte " + name + " absente ou invalide.",
            "Empreinte " + name + " incoherente.", ""};
}

} // namespace

Result<void> attach_tolvenar_integrity(json& document) {
    document = TRY(seal_document(std::move(document), {}, tolvenar_integrity_texts("")));
    return {};
}

Result<std::string> check_tolvenar_integrity(const json& document, std::string_view label) {
    const std::string name(label);
    // Tested first so that the indexing at the end, which on a const json needs its keys to exist,
    // finds a digest string.
    if (!json_is_sha256_hex(find_json_pointer(document, "/integrity/digest")))
        return fail("Empreinte " + name + " absente ou invalide.");
    TRY(check_document_integrity(document, {}, tolvenar_integrity_texts(label)));
    return document["integrity"]["digest"].get<std::string>();
}

} // namespace kelvanor
