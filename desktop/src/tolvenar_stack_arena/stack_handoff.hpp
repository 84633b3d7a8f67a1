#pragma once
// The handoff of a relay: one Markdown brief for every relay and one card per
// stage telling its worker what to do, read and hand on. Both depend only on
// the label, the stage records, the run count and the task, so one
// arrangement always yields the same bytes.
#include "core/json_reader.hpp"
#include "tolvenar_stack_arena/arena_tasks.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvanor {

// The kit's copy of the visible gameplay contract, which the brief names.
inline constexpr std::string_view kVisibleContractKitFile = "VISIBLE_GAMEPLAY_CONTRACT.json";

std::string stack_task_brief(std::string_view label, const json& stage_records,
                             std::uint64_t target_runs, const ArenaTask& task);

// "2. builder - Grok Code 4.2 (xai_grok)", with defaults for hand-made records.
std::string format_stage_line(const json& stage_record);

json stack_role_instruction(const json& stage_record, std::string_view label,
                            const ArenaTask& task);
json build_stage_cards(const json& stage_records, std::string_view label, const ArenaTask& task);

} // namespace kelvanor
