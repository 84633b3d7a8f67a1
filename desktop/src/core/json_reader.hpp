#pragma once
// The one reader for all outside JSON: page arguments, state files, replies.
// Unlike nlohmann's default parse it refuses a key repeated in one object
// (the library would silently keep the last one) and nesting deeper than 128,
// and it keeps integers, unsigned integers and floats apart (2 and 2.0 differ).
#include "core/result.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace kelvanor {

using json = nlohmann::json;

inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses one complete JSON document. The error is an English description of
// the fault in the style of the reader the page's callers expect, for example
// "duplicate field `a` at line 1 column 14" or "recursion limit exceeded".
// Numbers beyond the range of a double are refused, never turned into
// infinities.
Result<json> parse_json_strict(std::string_view text);

// parse_json_strict for text the user's data or a service gave, whose
// failure the user reads: `context` (what could not be read), a French
// sentence, then the reader's English description after "Détail : ".
Result<json> parse_json_saying(std::string_view context, std::string_view text);

// The refusal parse_json_saying answers for a reader's description.
std::string unreadable_json_text(std::string_view context, std::string_view description);

} // namespace kelvanor
