#pragma once
// The candidate a Codex pilot asks for, read once from the signed routing
// as the capability router writes it. The routing's own validator does not
// hold its candidates to their types, so a member of the wrong type reads as
// absent here and the pilot's checks refuse it with their own texts.
#include "core/json_reader.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

struct RoutedCandidate {
    std::optional<std::string> label;
    std::optional<std::string> environment;
    std::optional<std::string> provider;
    std::optional<std::string> kind;
    std::optional<std::string> executable;
    std::optional<std::string> version;
    bool available = false; // the boolean true, nothing else
    // The text entries of the list; nothing when there is no list.
    std::optional<std::vector<std::string>> capabilities;
};

// The first candidate of `routing`'s list whose id is the text `id`.
std::optional<RoutedCandidate> find_routed_candidate(const json& routing, std::string_view id);

} // namespace kelvanor
