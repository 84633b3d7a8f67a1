#pragma once
// A lane tool's arguments as the tools read them, read once from the
// client's "tools/call": every member name given, for the check that the
// tool allows it, and each known member when it is a string. A member of
// another type reads as absent, as if not given.
#include "core/json_reader.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct LaneToolArguments {
    std::vector<std::string> names; // every member given, in the object's order
    std::optional<std::string> model;
    std::optional<std::string> runtime;
    std::optional<std::string> format;
    std::optional<std::string> request_id;
};

// `arguments` is an object; anything else gives no member.
LaneToolArguments read_lane_tool_arguments(const json& arguments);

} // namespace kelvanor
