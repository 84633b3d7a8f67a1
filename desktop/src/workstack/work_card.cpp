/*
 * Copies the members the composer checks out of a card's JSON, testing the type at each one, so a
 * malformed card gives unset or false fields instead of an error.
 */
#include "workstack/work_card.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {

WorkCard read_work_card(const json& card) {
    WorkCard read;
    if (const std::string* key = find_json_member_text(card, "source_key"))
        read.source_key = *key;
    if (const std::string* name = find_json_member_text(card, "name"))
        read.name = *name;
    read.ready_for_agent = json_text_is(card, "/work_state", "ready_for_agent");
    const json* contract = find_json_member(card, "contract");
    // The contract fields keep their defaults here, which the composer then turns into blockers.
    if (!contract || !contract->is_object())
        return read;
    if (const json* missing = find_json_member(*contract, "missing");
        missing && missing->is_array()) {
        for (const json& code : *missing) {
            // ["context", 3, null, "acceptance_checks"] gives the two texts.
            if (code.is_string())
                read.missing.push_back(code.get<std::string>());
        }
    }
    read.context_present = json_is_true(*contract, "/context_present");
    read.acceptance_checks_total =
        json_whole_count(find_json_member(*contract, "acceptance_checks_total"));
    if (const json* boundaries = find_json_member(*contract, "permission_boundaries"))
        read.permission_boundaries = *boundaries;
    return read;
}

} // namespace kelvanor
