#pragma once
// Texts are cut and counted in Unicode scalar values, never in bytes or
// UTF-16 units, so a cut never splits a character.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace kelvanor {

// Appends the UTF-8 form of `scalar` (a Unicode scalar value).
void append_utf8(std::string& out, char32_t scalar);

// The number of scalar values in well-formed UTF-8 `text`.
std::size_t count_scalars(std::string_view text);

// The first `max_scalars` scalar values of well-formed UTF-8 `text` (all of
// it when shorter).
std::string_view first_scalars(std::string_view text, std::size_t max_scalars);

// The longest start of well-formed UTF-8 `text` that holds at most
// `max_bytes` bytes and ends on a character boundary.
std::string_view utf8_prefix_within(std::string_view text, std::size_t max_bytes);

// The Unicode lower-case mapping of well-formed UTF-8 `text`, character by
// character, with the one mapping to two characters (U+0130 to "i" and
// U+0307). Capital sigma always becomes U+03C3: the final-sigma rule only
// matters for display, and lowered texts here are only searched.
std::string unicode_lower(std::string_view text);

// The same mapping for one scalar value where one character must stay one
// (positions in a folded text match the original): U+0130 becomes "i".
char32_t unicode_lower_scalar(char32_t c);

// The scalar value starting at byte `i` of well-formed UTF-8 `text` and its
// length in bytes.
std::pair<char32_t, std::size_t> utf8_scalar_at(std::string_view text, std::size_t i);

// Unicode 14 properties, from generated tables: Alphabetic (letters, letter
// numbers and the marks that belong to letters), and numeric in the sense of
// General_Category Nd, Nl or No (digits, Roman numerals, superscripts,
// fractions).
bool is_unicode_alphabetic(char32_t c);
bool is_unicode_numeric(char32_t c);

} // namespace kelvanor
