#pragma once
// The stack scoreboard: up to 100 attempts of one task, re-validated, one
// row per declared arrangement, a Pareto frontier over the arcade-ready
// rows, the smallest subscription that met the objective gate without
// manual edits, and claims that bound what the comparison asserts. The
// compile and its validator keep no state; the validator is the one gate
// every reader of a scoreboard passes through.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kStackScoreboardSchema = "kelvanor.tolvenar_stack_scoreboard.v2";
inline constexpr std::string_view kStackScoreboardRequestSchema =
    "kelvanor.tolvenar_stack_scoreboard_request.v2";

// The command's argument. Members other than these two are ignored, and
// the attempts are judged by the compile, whatever their type.
struct CompileTolvenarStackScoreboardRequest {
    std::string schema;
    std::vector<json> runs;
    static Result<CompileTolvenarStackScoreboardRequest> from_value(const json& value);
};

// Whether the first row is at least as good in every dimension and better in
// one; the costs count only when `cost_included`.
bool dominates_arrangement(const json& first, const json& second, bool cost_included);
// Whether at least 2 rows are eligible and each declares a subscription and
// a complete marginal cost.
bool scoreboard_cost_included(const std::vector<json>& eligible);
// The cheapest sufficient row's member, or null.
json minimal_sufficient_subscription(const std::vector<json>& eligible);

// The sealed scoreboard, validated by its own validator, or the first error.
Result<json> compile_stack_scoreboard_core(const std::vector<json>& attempts,
                                           const std::function<std::uint64_t()>& now_ms);
// The same after the request's schema is checked.
Result<json> compile_tolvenar_stack_scoreboard(std::string_view schema,
                                               const std::vector<json>& attempts,
                                               const std::function<std::uint64_t()>& now_ms);

// Whether a row's stored arrangement is exactly what the stage rule makes of it.
bool validate_scoreboard_arrangement(const json& row, const json& arrangement);
Result<void> validate_tolvenar_stack_scoreboard(const json& document);

} // namespace kelvanor
