#pragma once
// Trimming and splitting of UTF-8 text on Unicode white space and line ends,
// for the many places that read the plain-text output of tools and files.
#include <string_view>
#include <vector>

namespace kelvanor {

// Trims Unicode white space at both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// The text cut at each line feed, a carriage return before it dropped; a
// final piece without a line feed is a line, nothing follows a final one.
std::vector<std::string_view> split_text_lines(std::string_view text);

// The pieces between runs of Unicode white space; empty pieces do not count.
std::vector<std::string_view> split_white_space(std::string_view text);

} // namespace kelvanor
