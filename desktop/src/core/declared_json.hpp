#pragma once
// Text of records whose members keep their declared order (nlohmann's
// ordered_json), with the same scalar forms as the canonical text: floats
// always carry a fraction or an exponent (24.0), controls are escaped as
// lower-case \u00xx, "/" and non-ASCII stay as they are. Objects that came
// from a sorted JSON value keep their sorted order.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kelvanor {

using ordered_json = nlohmann::ordered_json;

// No whitespace anywhere.
void write_declared_json(const ordered_json& value, std::string& out);
std::string declared_json_text(const ordered_json& value);

// Pretty layout starting at `depth` indentation units of `indent`: a
// non-empty container opens with its bracket and a line break, one member per
// line one unit deeper ("key": value), commas after all but the last, the
// closing bracket on its own line at the opening depth; [] and {} when empty.
void write_declared_json_pretty(const ordered_json& value, std::string& out, std::size_t depth,
                                std::string_view indent);

} // namespace kelvanor
