#pragma once
// Character-level work on model output: case folding is per character, so a
// position found in the folded text is the same position in the original.
// Counting, cutting and trimming use core/unicode_text.hpp and
// ollama/terminal_text.hpp.
#include <string>
#include <string_view>

namespace kelvanor {

// Decodes UTF-8; an invalid byte becomes U+FFFD.
std::u32string utf8_to_scalars(std::string_view text);
std::string scalars_to_utf8(std::u32string_view scalars);

// One lower-case character for each character (simple case mapping).
char32_t fold_lower(char32_t c);
std::u32string fold_lower(std::u32string_view text);
std::string fold_lower_utf8(std::string_view text);

} // namespace kelvanor
