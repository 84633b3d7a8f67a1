/*
 * Looks up one boolean per rule and then judges them all together; a path that leads to no boolean
 * leaves `found` empty, which equals neither true nor false, so that flag cannot hold.
 */
#include "core/json_flags.hpp"

#include "core/json_pointer_lookup.hpp"

#include <algorithm>

namespace kelvanor {

std::vector<JsonFlag> read_json_flags(const json& document, std::span<const JsonFlagRule> rules) {
    std::vector<JsonFlag> flags;
    flags.reserve(rules.size());
    // Each flag keeps a view of its rule's pointer text, so that text must outlive the flags.
    for (const JsonFlagRule& rule : rules)
        flags.push_back({rule.pointer, rule.expected,
                         json_optional_bool(find_json_pointer(document, rule.pointer))});
    return flags;
}

bool json_flags_hold(std::span<const JsonFlag> flags) {
    return std::all_of(flags.begin(), flags.end(),
                       [](const JsonFlag& flag) { return flag.holds(); });
}

} // namespace kelvanor
