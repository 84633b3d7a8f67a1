#pragma once
// Read-only JSON Pointer lookup (RFC 6901) that never throws: a pointer that
// is malformed, or that walks into a missing member, an index out of range
// or a scalar, finds nothing. Also the few typed reads every reader of a
// document makes on what it finds, so that no reader writes its own.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// The value at `pointer` inside `document`, or nullptr. The empty pointer is
// the document itself.
const json* find_json_pointer(const json& document, std::string_view pointer);

// The member `key` of an object, or nullptr (also when `object` is none).
const json* find_json_member(const json& object, std::string_view key);

// The text at `pointer`, or nullptr when it is absent or not a string.
const std::string* find_json_text(const json& document, std::string_view pointer);
// The text of the member `key`, or nullptr when it is absent or not a string.
const std::string* find_json_member_text(const json& object, std::string_view key);
// A copy of that text, or nullopt.
std::optional<std::string> json_optional_member_text(const json& object, std::string_view key);
// That text seen where it lies in `object` (no copy, so it lives as long as
// the document), or an empty view.
std::string_view json_member_text_view(const json& object, std::string_view key);

// The text at `pointer`, or `fallback` when it is absent or not a string.
std::string json_text_or(const json& document, std::string_view pointer,
                         std::string_view fallback = {});

// The text, or the boolean, of a value found (nullptr for none); nothing
// when it is absent or of another type.
std::optional<std::string> json_optional_text(const json* value);
std::optional<bool> json_optional_bool(const json* value);

// Whether a value found (nullptr for none) is the string `expected`, or the
// boolean `expected`: a value of another type is neither.
bool json_string_is(const json* value, std::string_view expected);
bool json_bool_is(const json* value, bool expected);

// Whether the value at `pointer` is the string `expected`.
bool json_text_is(const json& document, std::string_view pointer, std::string_view expected);
// Whether the value at `pointer` is the boolean true, or the boolean false:
// anything else (absent, null, "true", 0) is neither.
bool json_is_true(const json& document, std::string_view pointer);
bool json_is_false(const json& document, std::string_view pointer);

// The value at `pointer`, or a null value when it is absent: for a reader
// that checks the kind of what it finds and needs no copy of it.
const json& json_at_or_null(const json& document, std::string_view pointer);

// A copy of the value at `pointer`; null, or `fallback`, when it is absent.
json json_copy_or_null(const json& document, std::string_view pointer);
json json_copy_or(const json& document, std::string_view pointer, json fallback);

// Any JSON number found, integer or float, as a double; nothing otherwise.
std::optional<double> json_optional_number(const json* value);

// A JSON integer from 0 to 2^64 - 1 written without fraction or exponent
// (the reader keeps 3.0 and 3e0 as floats); nothing otherwise or for nullptr.
std::optional<std::uint64_t> json_whole_count(const json* value);
// The count at `pointer`, or `fallback` when it is absent or no such count.
std::uint64_t json_count_or(const json& document, std::string_view pointer, std::uint64_t fallback);
// Whether a value found is such a count from `low` to `high`, both included.
bool json_count_within(const json* value, std::uint64_t low, std::uint64_t high);

// Whether a value found is a string of exactly 64 hex digits (either case).
bool json_is_sha256_hex(const json* value);

// Whether an array holds the string `text` among its elements; anything but
// an array holds nothing.
bool json_array_holds_text(const json& array, std::string_view text);

// Whether two values found are both absent, or the same value of the same
// kind: 5 and 5.0 differ here, whatever their numbers say.
bool json_same_kind_and_value(const json* a, const json* b);
// Whether two values found are both absent, or equal as JSON values (where
// 5 and 5.0 are equal).
bool json_equal_or_both_absent(const json* a, const json* b);

// The first element of an array found (anything else has none) whose member
// `key` is the text `text`, or nullptr.
const json* find_json_element_with(const json* array, std::string_view key, std::string_view text);

} // namespace kelvanor
