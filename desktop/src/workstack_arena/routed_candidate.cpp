#include "workstack_arena/routed_candidate.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
namespace {

std::optional<std::string> text_member(const json& object, std::string_view key) {
    const std::string* text = find_json_member_text(object, key);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace

std::optional<RoutedCandidate> find_routed_candidate(const json& routing, std::string_view id) {
    const json* list = find_json_member(routing, "candidates");
    if (list == nullptr || !list->is_array())
        return std::nullopt;
    for (const json& element : *list) {
        if (!json_text_is(element, "/id", id))
            continue;
        RoutedCandidate candidate;
        candidate.label = text_member(element, "label");
        candidate.environment = text_member(element, "environment");
        candidate.provider = text_member(element, "provider");
        candidate.kind = text_member(element, "kind");
        candidate.executable = text_member(element, "executable");
        candidate.version = text_member(element, "version");
        candidate.available = json_is_true(element, "/available");
        if (const json* capabilities = find_json_member(element, "capabilities");
            capabilities != nullptr && capabilities->is_array()) {
            candidate.capabilities.emplace();
            for (const json& entry : *capabilities)
                if (entry.is_string())
                    candidate.capabilities->push_back(entry.get<std::string>());
        }
        return candidate;
    }
    return std::nullopt;
}

} // namespace kelvanor
