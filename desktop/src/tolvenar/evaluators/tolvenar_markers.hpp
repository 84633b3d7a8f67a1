#pragma once
// The key=value lines through which every evaluator script reports success.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// Key to value, in byte order of the keys. Callers compare values as texts.
using MarkerMap = std::map<std::string, std::string, std::less<>>;

// Whether the key is trimmed again after the cut at "=": the evaluators'
// markers keep a blank before "=" in the key, the tooling facts do not.
enum class MarkerKeys { as_cut, trimmed };

// Each line trimmed of Unicode white space; a line without "=" is ignored; the
// key is the text before the first "=" (by default not trimmed again, so a
// blank before "=" stays part of it), the value the trimmed rest; the last
// line of a key wins. Total: a text with no usable line gives an empty map.
MarkerMap parse_tolvenar_marker_lines(std::string_view text, MarkerKeys keys = MarkerKeys::as_cut);

// The value of `key`, or the empty text when the output did not print it
// (every check compares it with a non-empty expected value).
std::string_view marker_value(const MarkerMap& markers, std::string_view key);

// The first `count` white-space separated words of a text, for messages built
// from a script's own error codes without quoting a whole log.
std::vector<std::string_view> collect_output_words(std::string_view text, std::size_t count);

} // namespace kelvanor
