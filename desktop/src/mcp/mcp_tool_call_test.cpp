#include "mcp/mcp_tool_call.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The params an MCP client sends for a tool call, with and without
// arguments, read as the two servers' SDK clients send them (the SDK tests of
// both servers run them end to end).
TEST(McpToolCall, ReadsTheNameAndTheArgumentsAsSent) {
    const json with = {{"name", "kelvanor_prepare_benchmark"},
                       {"arguments", {{"model", "qwen3:8b"}}},
                       {"_meta", {{"progressToken", 1}}}};
    const auto read = read_mcp_tool_call(&with);
    ASSERT_TRUE(std::holds_alternative<McpToolCall>(read));
    const McpToolCall& call = std::get<McpToolCall>(read);
    EXPECT_EQ(call.name, "kelvanor_prepare_benchmark");
    EXPECT_EQ(call.arguments, &with["arguments"]);

    const json without = {{"name", "kelvanor_get_tarvelo_status"}};
    EXPECT_EQ(std::get<McpToolCall>(read_mcp_tool_call(&without)).arguments, nullptr);
}

TEST(McpToolCall, ParamsOrANameOfAnotherShapeGetTheServersError) {
    const json array = json::array({"kelvanor_get_tarvelo_status"});
    const json numbered = {{"name", 7}};
    const json nested = {{"name", {{"name", "kelvanor_get_tarvelo_status"}}}};
    const struct {
        const json* params;
        const char* message;
    } cases[] = {
        {nullptr, "tools/call params object required"},
        {&array, "tools/call params object required"},
        {&numbered, "tools/call name required"},
        {&nested, "tools/call name required"},
    };
    for (const auto& c : cases) {
        const auto read = read_mcp_tool_call(c.params);
        ASSERT_TRUE(std::holds_alternative<JsonRpcError>(read)) << c.message;
        EXPECT_EQ(std::get<JsonRpcError>(read).code, -32602);
        EXPECT_EQ(std::get<JsonRpcError>(read).message, c.message);
    }
}

} // namespace
} // namespace kelvanor
