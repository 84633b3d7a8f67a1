#include "command/agent_commands.hpp"
#include "command/dispatch_and_wait_test.hpp"

#include "core/canonical_json.hpp"
#include "platform/main_loop.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor {
namespace {

class AgentRoutingCommands : public ::testing::Test {
  protected:
    AgentRoutingCommands() {
        mark_main_thread();
        EXPECT_TRUE(register_agent_commands(table).has_value());
        context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{dir.app_data(), nullptr, nullptr}, nullptr});
    }
    test::TempAppDir dir;
    CommandTable table;
    std::shared_ptr<CommandContext> context;
};

TEST_F(AgentRoutingCommands, ThePolicyCatalogAnswersInDeclaredOrderWithItsSeal) {
    const auto reply =
        test::dispatch_and_wait(table, context, "get_agent_adapter_policy_catalog", json::object());
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(
        reply->rfind(
            R"({"schema":"kelvanor.agent_adapter_policy_catalog.v1","contract_version":"2026-07-24","generated_at_ms":)",
            0),
        0U);
    const json catalog = json::parse(*reply);
    EXPECT_EQ(canonical_digest_without(catalog, {"integrity"}), catalog["integrity"]["digest"]);
    EXPECT_EQ(catalog["policies"].size(), 4U);
}

} // namespace
} // namespace kelvanor
