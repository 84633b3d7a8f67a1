/*
 * Copies one routing candidate out of the JSON into a plain struct. The lookup by id comes first,
 * and each member is then read on its own, so a bad member leaves the others readable.
 */
#include "workstack_arena/routed_candidate.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {

std::optional<RoutedCandidate> find_routed_candidate(const json& routing, std::string_view id) {
    // A candidates member that is an object instead of a list also ends in the empty result below.
    const json* found = find_json_element_with(find_json_member(routing, "candidates"), "id", id);
    if (found == nullptr)
        return std::nullopt;
    const json& element = *found;
    RoutedCandidate candidate;
    candidate.label = json_optional_text(find_json_member(element, "label"));
    candidate.environment = json_optional_text(find_json_member(element, "environment"));
    candidate.provider = json_optional_text(find_json_member(element, "provider"));
    candidate.kind = json_optional_text(find_json_member(element, "kind"));
    candidate.executable = json_optional_text(find_json_member(element, "executable"));
    candidate.version = json_optional_text(find_json_member(element, "version"));
    // The text "true" reads as false here.
    candidate.available = json_is_true(element, "/available");
    if (const json* capabilities = find_json_member(element, "capabilities");
        capabilities != nullptr && capabilities->is_array()) {
        // Set before the loop, so an empty list gives an empty vector, unlike no list at all.
        // ["code", 7, "tests"] keeps two entries.
        candidate.capabilities.emplace();
        for (const json& entry : *capabilities)
            if (entry.is_string())
                candidate.capabilities->push_back(entry.get<std::string>());
    }
    return candidate;
}

} // namespace kelvanor
