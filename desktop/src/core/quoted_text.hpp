#pragma once
// Errors that show what they refuse, or what an outside program said, stay
// readable: a quoted input is cut to a short excerpt and an error text to a
// bounded length, so a megabyte argument never becomes a megabyte message.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::size_t kQuotedInputChars = 200;
inline constexpr std::size_t kErrorTextChars = 1000;

// `text` when it holds at most `max_chars` characters, else its first
// `max_chars - 1` characters followed by "…". Characters are counted as UTF-8
// sequences and a cut never splits one; bytes that are not UTF-8 count one
// each.
std::string shortened(std::string_view text, std::size_t max_chars);

// The part of a refused input an error quotes.
inline std::string quoted_input(std::string_view text) {
    return shortened(text, kQuotedInputChars);
}

// A whole error text, bounded.
inline std::string bounded_error(std::string_view text) {
    return shortened(text, kErrorTextChars);
}

// What an outside program (a library, a tool, a server's status line) said,
// to follow a French sentence: " Détail : " and its words on one line,
// shortened; nothing when it said nothing.
std::string outside_detail(std::string_view message);

} // namespace kelvanor
