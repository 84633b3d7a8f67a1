#pragma once
// The page's commands for the action lane: start (after the native consent),
// status, the request list and the stop.
#include "command/command_table.hpp"
#include "lane/lane_state.hpp"

#include <memory>

namespace kelvanor {

struct LaneCommandSettings {
    std::shared_ptr<ActionLaneState> lane = process_action_lane_state();
};

Result<void> register_lane_commands(CommandTable& table, LaneCommandSettings settings = {});

} // namespace kelvanor
