#pragma once
// Readers and texts shared by the machine report sections, the machine note
// and the vault files. Every lookup copes with a missing member or one of
// another JSON type by finding nothing, so no builder ever fails.
#include "machine/machine_scan.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// The compatibility document's "compatibility" member when it has one, else
// the document itself, else null.
json verdict_object(const std::optional<json>& compatibility);

// `value` when it is an integer that fits a signed 64-bit value.
std::optional<std::int64_t> signed_integer(const json* value);

// The list under the first of `keys` that is present: its items when it is
// an array, none when it is anything else.
std::vector<json> first_present_list(const json& verdict,
                                     std::initializer_list<std::string_view> keys);

// The compatible models: the first of "compatible", "model_recommendations",
// "models", "compatible_models", "validated_models" whose value is an array.
std::vector<json> compatible_model_entries(const json& verdict);

// "name" + " " + "params", each left out when blank; "modele" without a name.
std::string model_label(const json& entry);

// Why the model is listed, or "a tester avec un benchmark local".
std::string model_reason(const json& entry);

// "ollama", or "wsl.exe ollama" when only the WSL runtime is installed.
std::string ollama_command_prefix(const MachineScan& scan);

// The lines of one upgrade object, the first beginning with `prefix`.
std::vector<std::string> upgrade_lines(const json& entry, std::string_view prefix,
                                       std::string_view service_origin);

// A text unchanged, true/false, integers in decimal, other numbers by
// `plain_number_text`, anything else as compact JSON.
std::string json_value_text(const json& value);

// The shortest decimal digits that read back as `value`, never with an
// exponent, and without a decimal point when there is no fraction (12.0 is
// "12").
std::string plain_number_text(double value);

// `value` in decimal when it is a non-negative integer, else "0".
std::string non_negative_integer_text(const json* value);

// Exactly one decimal (4.68 is "4.7", 4 is "4.0").
std::string one_decimal_text(double value);

// `vram_gb` + " Go", or "non confirmee".
std::string vram_text(const MachineScan& scan);

// The lines joined by one line feed, none after the last.
std::string join_lines(const std::vector<std::string>& lines);

// Appends every line of `more` to `lines`.
void append_lines(std::vector<std::string>& lines, const std::vector<std::string>& more);

} // namespace kelvanor
