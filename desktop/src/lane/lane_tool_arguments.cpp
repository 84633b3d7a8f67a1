/*
 * Turns a tool call's JSON arguments into a LaneToolArguments, looking up four known members by
 * key and then collecting the name of each member present, so that callers can refuse the
 * unexpected ones.
 */
#include "lane/lane_tool_arguments.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {

LaneToolArguments read_lane_tool_arguments(const json& arguments) {
    const auto text = [&arguments](std::string_view key) {
        return json_optional_text(find_json_member(arguments, key));
    };
    LaneToolArguments read{
        .names = {},
        .model = text("model"),
        .runtime = text("runtime"),
        .format = text("format"),
        .request_id = text("request_id"),
    };
    if (arguments.is_object())
        for (const auto& [name, value] : arguments.items())
            read.names.push_back(name);
    return read;
}

} // namespace kelvanor
