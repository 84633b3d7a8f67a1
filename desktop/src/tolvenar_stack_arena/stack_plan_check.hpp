#pragma once
// Whether a document is a plan this program would have produced for the same
// embedded task data. The page keeps the plan and sends it back, so every
// command that receives one checks it again; the first failed test decides.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "tolvenar_stack_arena/arena_tasks.hpp"

#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kStackPlanSchema = "kelvanor.tolvenar_stack_plan.v1";

Result<void> validate_stack_plan(const json& plan, const ArenaTaskSources& sources);

// 29 characters, "tvsa-" then ASCII letters, digits or hyphens: safe as the
// end of a folder name.
bool is_stack_plan_id(const json& value);

bool stage_cards_match_task(const json& cards, const ArenaTask& task);

} // namespace kelvanor
