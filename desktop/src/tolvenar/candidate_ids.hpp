#pragma once
// The ids a stack may bind to a role: they travel into documents, folder
// names and command lines, so only a narrow alphabet passes.
#include <string_view>

namespace kelvanor {

// Safe candidate id: 1 to 320 bytes of ASCII letters, digits and "-./:_",
// not starting with "/", without ".." or "//".
bool is_safe_candidate_id(std::string_view id);
// "local-model:ollama_native:" or "local-model:ollama_wsl:" then a model
// reference of 1 to 180 bytes of the same characters, without "..", "//" or
// a leading "/".
bool is_ollama_candidate_id(std::string_view id);

} // namespace kelvanor
