#pragma once
// Read-only JSON Pointer lookup (RFC 6901) that never throws: a pointer that
// is malformed, or that walks into a missing member, an index out of range
// or a scalar, finds nothing.
#include "core/json_reader.hpp"

#include <string_view>

namespace kelvanor {

// The value at `pointer` inside `document`, or nullptr. The empty pointer is
// the document itself.
const json* find_json_pointer(const json& document, std::string_view pointer);

} // namespace kelvanor
