#pragma once
// The compile of a declared arrangement into a sealed plan: it runs nothing,
// reads nothing but the hidden suite's public receipt (given by the caller)
// and the clock, and writes nothing. A plan it would refuse itself is never
// answered.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "tolvenar_stack_arena/arena_tasks.hpp"
#include "tolvenar_stack_arena/stack_stages.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace kelvanor {

// Halves away from zero, to 4 decimals.
double round_stack_cost(double value);

// The plan's reference to the locally sealed suite, or the "not_sealed" block.
json stack_hidden_suite_ref(const std::optional<json>& receipt);

Result<json> compile_stack_plan_core(const CompileTolvenarStackPlanRequest& request,
                                     const std::optional<json>& receipt,
                                     const ArenaTaskSources& sources,
                                     const std::function<std::uint64_t()>& now_ms);

} // namespace kelvanor
