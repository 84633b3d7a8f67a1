#pragma once
// The built-in benchmark's contract and the protocol snapshot an experiment
// takes from it: seeds, checks, score policy, permissions and the hidden
// suite's public summary, all fixed before any stack runs.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kTolvenarProtocolSchema = "kelvanor.tolvenar_protocol.v1";

// The built-in benchmark description, parsed and checked.
Result<json> check_tolvenar_benchmark_contract(std::string_view text);
// The "locally_sealed" form from a checked receipt, else the description's own.
Result<json> tolvenar_hidden_suite_summary(const json& benchmark,
                                           const std::optional<json>& receipt);
json build_tolvenar_protocol_snapshot(const json& benchmark, const std::string& benchmark_sha256,
                                      std::size_t seed_count, json hidden_suite);
Result<void> validate_tolvenar_protocol_snapshot(const json& protocol);

json take_public_seeds(const json& default_seeds, std::size_t count);

} // namespace kelvanor
