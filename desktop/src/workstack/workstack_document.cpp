#include "workstack/workstack_document.hpp"

#include "core/canonical_json.hpp"
#include "workstack/workstack_document_record.hpp"

#include <algorithm>

namespace kelvanor {

Result<void> validate_workstack_document(const json& document) {
    const WorkstackDocumentRecord read = read_workstack_document(document);
    if (read.schema != kWorkstackSchema)
        return fail("Contrat Workstack invalide.");
    if (read.execution_enabled != false)
        return fail("Le Capability Router refuse un Workstack executable.");
    if (!std::ranges::all_of(read.policy, &JsonFlag::holds))
        return fail("Politique Workstack non compatible avec le mode simulation.");
    // Only the length is asked here: a 64-byte digest that is not hex is a
    // mismatch, not an absent digest.
    if (!read.digest || read.digest->size() != 64)
        return fail("Empreinte Workstack absente.");
    if (canonical_digest_without(document, {"integrity"}) != *read.digest)
        return fail("Empreinte Workstack incoherente.");
    return {};
}

} // namespace kelvanor
