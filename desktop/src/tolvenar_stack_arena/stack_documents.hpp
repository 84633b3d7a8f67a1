#pragma once
// What every stack arena document shares: the contract date, the integrity
// block (a digest that says it is no signature) and the rule for free user
// text.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kStackContractVersion = "2026-07-29";
inline constexpr std::string_view kStackPlanLabel = "du plan Stack Arena";

// Removes any old block, turns integral floats into integers in place (the
// stored document keeps them so) and inserts the block.
Result<void> seal_stack_document(json& document);

// The stored digest, or the first failing check's text with `label` inside.
// Kind and provenance are checked before the digest is recomputed, so an
// edited body carrying a wrong kind reads as a claimed signature.
Result<std::string> check_stack_document_integrity(const json& document, std::string_view label);

// The text trimmed of Unicode white space, `min_chars` to `max_chars` scalar
// values, without control characters or angle brackets; else "<label> invalide.".
Result<std::string> check_stack_text(std::string_view text, std::size_t min_chars,
                                     std::size_t max_chars, std::string_view label);

// JSON equality where numbers agree in value and kind: 4 and 4.0 differ
// (nlohmann's == says they are equal).
bool same_json_value(const json& a, const json& b);
// Both absent, or both found and the same value as above.
bool same_optional_json_value(const json* a, const json* b);

} // namespace kelvanor
