/*
 * Flattens the registry's own members into one record without failing: text and counts are copied
 * out as optionals, while the two lists stay borrowed pointers.
 */
#include "commons/commons_registry_record.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
namespace {

const json* array_of(const json& registry, std::string_view key) {
    const json* value = find_json_member(registry, key);
    return value && value->is_array() ? value : nullptr;
}

} // namespace

CommonsRegistryRecord read_commons_registry_record(const json& registry) {
    const json* pseudonym = find_json_member(registry, "pseudonym");
    // The null test guards the dereference, so a registry without a pseudonym gives three empty
    // times.
    const auto time = [pseudonym](std::string_view key) {
        return pseudonym ? json_whole_count(find_json_member(*pseudonym, key)) : std::nullopt;
    };
    // Presence is recorded apart from the value: {"pseudonym": null} gives true with an empty
    // text.
    return {
        .contract_version = json_optional_text(find_json_member(registry, "contract_version")),
        .pseudonym_present = pseudonym != nullptr,
        .pseudonym =
            pseudonym ? json_optional_text(find_json_member(*pseudonym, "value")) : std::nullopt,
        .pseudonym_issued_at_ms = time("issued_at_ms"),
        .pseudonym_expires_at_ms = time("expires_at_ms"),
        .rotation_days = time("rotation_days"),
        .exports = array_of(registry, "exports"),
        .revocations = array_of(registry, "revocations"),
    };
}

} // namespace kelvanor
