#pragma once
// The four candidate stacks an experiment compares: their roles, the
// candidate each role binds from the capability routing, and the check that
// a stack's bindings are the ones its row names.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kDeterministicEvaluatorId = "tolvenar:deterministic-evaluator";

// The chosen stack keys trimmed and lowercased, or the three default ones
// when none were chosen: 1 to 4 known keys, none twice.
Result<std::vector<std::string>>
normalized_tolvenar_stacks(const std::optional<std::vector<std::string>>& chosen);

std::vector<std::string> missing_role_blockers(const json& bindings);
std::vector<std::string> collect_binding_roles(const json& bindings);
// One catalog entry for one of the four stack keys (checked by the caller).
json tolvenar_stack_catalog(std::string_view key, const json& routing,
                            const std::string& protocol_digest,
                            const std::optional<std::string>& ollama_candidate_id);
std::vector<json> build_candidate_stack_entries(const std::vector<std::string>& keys,
                                                const json& routing,
                                                const std::string& protocol_digest,
                                                const std::optional<std::string>& ollama_id);
Result<void> validate_tolvenar_stack_roles(std::string_view key, const json& bindings,
                                           bool candidates_required);

} // namespace kelvanor
