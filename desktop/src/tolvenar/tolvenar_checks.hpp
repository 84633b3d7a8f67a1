#pragma once
// The small strict checks every Tolvenar document goes through: the exact
// member set of an object, the identifier and stack-key families and the
// public seeds. Pure functions: each caller words a refusal of an identifier
// in its own message.
#include "core/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// The object must have exactly these member names, in any order; values are
// not looked at. "Objet <label> absent." for a value that is not an object,
// "Champs <label> inattendus." for a missing or extra member.
Result<void> require_exact_object_fields(const nlohmann::json& value,
                                         const std::vector<std::string_view>& keys,
                                         std::string_view label);

// A prefix followed by ASCII letters, digits, "_" and "-", the prefix alone
// included, from the prefix's length up to 80 bytes. Absent is invalid. The
// ledger's experiment reference (64 bytes) is evidence's is_tolvenar_experiment_ref.
bool is_prefixed_slug_id(std::optional<std::string_view> value, std::string_view prefix);

bool is_tolvenar_experiment_id(std::optional<std::string_view> value);
std::optional<std::string> is_sandbox_run_id(std::optional<std::string_view> value);
std::optional<std::string> is_sandbox_batch_id(std::optional<std::string_view> value);
bool is_hidden_suite_id(std::optional<std::string_view> value);

// One of "codex-solo", "claude-solo", "ollama-local", "hermes-codex-claude",
// byte for byte.
std::optional<std::string> tolvenar_stack_key(std::optional<std::string_view> value);
bool is_tolvenar_stack_key(std::optional<std::string_view> value);

// 1 to 180 bytes of ASCII letters, digits, "-", ".", "/", ":" and "_", not
// starting with "/", holding neither ".." nor "//".
std::optional<std::string> valid_candidate_id(std::optional<std::string_view> value);

// One element of a public seed list: a JSON unsigned integer (no fraction,
// no exponent, not negative), else "Seed public Tolvenar invalide.".
Result<std::uint64_t> next_public_seed(const nlohmann::json& element);
// Every element of an array in order, stopping at the first bad one.
Result<std::vector<std::uint64_t>> read_public_seeds(const nlohmann::json& array);

// A member's text when the object holds it as a JSON string (named for its
// area: several areas have a helper of that shape, all linked together).
std::optional<std::string_view> tolvenar_text_member(const nlohmann::json& object,
                                                     std::string_view key);

} // namespace kelvanor
