/*
 * Copies the members an export needs out of a ledger, each looked up on its own, so that one
 * missing or mistyped member leaves the others readable.
 */
#include "proof/ledger_export_record.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {

LedgerExportRecord read_ledger_for_export(const json& ledger) {
    LedgerExportRecord read{
        .schema = json_optional_text(find_json_member(ledger, "schema")),
        .head_digest = json_optional_text(find_json_member(ledger, "head_digest")),
        .integrity_digest = json_optional_text(find_json_pointer(ledger, "/integrity/digest")),
        .entries = std::nullopt,
    };
    // size() would also count an object's members, so the array test comes first; an empty array
    // gives 0, not an absent count.
    if (const json* entries = find_json_member(ledger, "entries"); entries && entries->is_array())
        read.entries = entries->size();
    return read;
}

} // namespace kelvanor
