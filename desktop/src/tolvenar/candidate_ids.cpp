/*
 * Both checks bound the length themselves and share one character scan, which would pass an empty
 * string, so each tests for emptiness first.
 */
#include "tolvenar/candidate_ids.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

bool safe_id_rest(std::string_view id) {
    // Two dots are refused anywhere, so "a..b" fails just as "../a" does.
    if (id.starts_with("/") || id.find("..") != std::string_view::npos ||
        id.find("//") != std::string_view::npos)
        return false;
    return std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
    });
}

} // namespace

bool is_safe_candidate_id(std::string_view id) {
    return !id.empty() && id.size() <= 320 && safe_id_rest(id);
}

bool is_ollama_candidate_id(std::string_view id) {
    for (const std::string_view prefix :
         {"local-model:ollama_native:", "local-model:ollama_wsl:"}) {
        if (!id.starts_with(prefix))
            continue;
        const std::string_view model = id.substr(prefix.size());
        // The cap leaves out the prefix: with the 26-byte native one, a whole id reaches 206
        // bytes.
        return !model.empty() && model.size() <= 180 && safe_id_rest(model);
    }
    return false;
}

} // namespace kelvanor
