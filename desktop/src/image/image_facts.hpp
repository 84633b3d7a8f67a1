#pragma once
// How the image rules read the texts of a scan: trimmed of Unicode white
// space, lower-cased by the Unicode mapping, and searched for plain words.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// Empty when absent; otherwise trimmed and lower-cased.
std::string image_norm(const std::optional<std::string>& text);

// A plain substring test of `word` on image_norm(text).
bool image_contains(const std::optional<std::string>& text, std::string_view word);

// Absent, or empty once trimmed.
bool image_blank(const std::optional<std::string>& text);

// The figure in decimal, no separator.
std::string image_figure(std::uint32_t value);

} // namespace kelvanor
