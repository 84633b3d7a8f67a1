#pragma once
// The "|"-separated lines the Linux readers hand to the scan's parsers: one
// line per memory module or display adapter, so the parsing rules are shared
// by every platform. Vendor strings are cleaned so they cannot shift columns.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::linux_probe {

// A whole decimal (or `base`) number, nothing for any other text.
std::optional<std::uint64_t> parse_u64(std::string_view s, int base = 10);

// Text put into a line: valid UTF-8, "|" and control bytes turned into
// blanks, trimmed.
std::string field_text(std::string_view text);

std::string join_fields(const std::vector<std::string>& fields);

// The number in decimal, or the empty field.
std::string optional_number(std::optional<std::uint64_t> v);

} // namespace kelvanor::linux_probe
