/*
 * Normalises optional scan texts, so an absent text and a blank one compare alike.
 */
#include "image/image_facts.hpp"

#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"

namespace kelvanor {

std::string image_norm(const std::optional<std::string>& text) {
    return text ? unicode_lower(trim_white_space(*text)) : std::string();
}

// `word` is not normalised and must already be lower case: "Windows" would never match, "windows"
// does.
bool image_contains(const std::optional<std::string>& text, std::string_view word) {
    return image_norm(text).find(word) != std::string::npos;
}

bool image_blank(const std::optional<std::string>& text) {
    return !text || trim_white_space(*text).empty();
}

std::string image_figure(std::uint32_t value) {
    return std::to_string(value);
}

} // namespace kelvanor
