#include "lane/lane_tool_arguments.hpp"

#include "mcp/mcp_tool_call.hpp"

#include <gtest/gtest.h>
#include <variant>

namespace kelvanor {
namespace {

// The arguments of a "tools/call" as a client's request carries them, taken
// out by the same call reader the server uses.
LaneToolArguments arguments_of(std::string_view request_text) {
    const json request = parse_json_strict(request_text).value();
    const auto call = read_mcp_tool_call(&request["params"]);
    const McpToolCall& read = std::get<McpToolCall>(call);
    return read_lane_tool_arguments(read.arguments ? *read.arguments : json::object());
}

TEST(LaneToolArguments, ReadsWhatAClientSends) {
    const LaneToolArguments read = arguments_of(
        R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"kelvanor_prepare_benchmark","arguments":{"model":"qwen3:8b","runtime":" WSL "}}})");
    EXPECT_EQ(read.names, (std::vector<std::string>{"model", "runtime"}));
    EXPECT_EQ(read.model, "qwen3:8b");
    EXPECT_EQ(read.runtime, " WSL ");
    EXPECT_EQ(read.format, std::nullopt);
    EXPECT_EQ(read.request_id, std::nullopt);
}

// A value in another type is not given, but its name still counts against
// the tool's allowed members; an argument list that is no object has none.
TEST(LaneToolArguments, HostileTwinsReadAsNotGiven) {
    const LaneToolArguments twin = arguments_of(
        R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"kelvanor_get_action_request","arguments":{"request_id":["larq-1"],"format":{"is":"markdown"},"path":"/etc"}}})");
    EXPECT_EQ(twin.request_id, std::nullopt);
    EXPECT_EQ(twin.format, std::nullopt);
    EXPECT_EQ(twin.names, (std::vector<std::string>{"format", "path", "request_id"}));

    const LaneToolArguments listed = read_lane_tool_arguments(json::array({"model", "qwen3:8b"}));
    EXPECT_TRUE(listed.names.empty());
    EXPECT_EQ(listed.model, std::nullopt);
}

} // namespace
} // namespace kelvanor
