#pragma once
// Plain text out of what the Ollama tool writes for a terminal: escape
// sequences, carriage-return redraws and progress-bar edges removed, and the
// few small Unicode-aware cuts the Ollama features share. Texts are UTF-8;
// "characters" are Unicode scalar values, never bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// Removes CSI sequences, lone ESCs and control characters (tab, LF and CR
// stay), then sequence bodies whose ESC was lost at a chunk boundary.
std::string strip_terminal_codes(std::string_view text);

// The normalised progress line of a pull (cleaned, bar edges and U+FFFD
// removed, whitespace collapsed) when it names a pull step, else nothing.
std::optional<std::string> parse_pull_progress_line(std::string_view line);

// Unicode white space as the tool's own runtime defines it.
bool is_unicode_space(char32_t c);
// Splits on white space and joins the pieces with single spaces.
std::string collapse_whitespace(std::string_view text);
// The first / last `count` characters.
std::string_view first_chars(std::string_view text, std::size_t count);
std::string_view last_chars(std::string_view text, std::size_t count);
std::size_t count_chars(std::string_view text);

} // namespace kelvanor
