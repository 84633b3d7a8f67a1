#pragma once
// Read-only JSON Pointer lookup (RFC 6901) that never throws: a pointer that
// is malformed, or that walks into a missing member, an index out of range
// or a scalar, finds nothing. Also the reading of a count found that way.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvanor {

// The value at `pointer` inside `document`, or nullptr. The empty pointer is
// the document itself.
const json* find_json_pointer(const json& document, std::string_view pointer);

// A JSON integer from 0 to 2^64 - 1 written without fraction or exponent
// (the reader keeps 3.0 and 3e0 as floats); nothing otherwise or for nullptr.
std::optional<std::uint64_t> json_whole_count(const json* value);

} // namespace kelvanor
