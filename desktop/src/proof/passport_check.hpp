#pragma once
// What the backend requires of a capability passport before it signs one:
// the page builds and seals it, the backend only checks it. The deny list of
// raw or private keys serves the bundle and ledger checks as well.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::size_t kPassportMaxBytes = 2'097'152;

// The passport's integrity digest in lower case, or the first failed check's
// text. Version before size, and size before any walk or hash.
Result<std::string> check_passport_for_export(const json& passport);

// True when an object at any depth holds a key of the deny list, compared
// after lowering ASCII letters.
bool find_sensitive_field(const json& value);

// True when an object at any depth holds a key equal to one of `keys` after
// lowering ASCII letters (only those: a key's other bytes stay as they are).
// Values are never read as text.
bool find_key_at_any_depth(const json& value, std::span<const std::string_view> keys);

// Bytes of the compact text the page writes for `value` (its number form),
// the measure of every size cap of the proof documents.
std::size_t compact_json_size(const json& value);

} // namespace kelvanor
