#include "command/dispatch_and_wait_test.hpp"
#include "command/tolvenar_commands.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

class TolvenarCommandRoad : public ::testing::Test {
  protected:
    TolvenarCommandRoad() {
        EXPECT_TRUE(register_tolvenar_commands(table_).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}, nullptr});
    }
    Result<json> call(const std::string& name, json args = json::object()) {
        return test::dispatch_and_parse(table_, context_, name, std::move(args));
    }

    test::TempAppDir temp_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

TEST_F(TolvenarCommandRoad, TheVaultAnswersThePageThroughItsThreeCommands) {
    const json request = {{"schema", "kelvanor.tolvenar_hidden_suite_seal_request.v1"},
                          {"benchmark_id", "vodavo-dizu-v1"},
                          {"hidden_seed_count", 5},
                          {"replace_existing", false}};
    auto sealed = call("seal_tolvenar_hidden_suite", {{"request", request}});
    ASSERT_TRUE(sealed.has_value()) << sealed.error();
    EXPECT_EQ((*sealed)["schema"], "kelvanor.tolvenar_hidden_suite_seal_result.v1");
    EXPECT_EQ((*sealed)["contents_returned"], false);
    auto status = call("get_tolvenar_hidden_suite_status");
    EXPECT_EQ((*status)["receipt"], (*sealed)["receipt"]);
    EXPECT_EQ((*status)["vault_path_returned"], false);
    auto cleared = call("clear_tolvenar_hidden_suite");
    EXPECT_EQ((*cleared)["exists"], false);
    EXPECT_EQ((*call("get_tolvenar_hidden_suite_status"))["exists"], false);

    auto refused = call("seal_tolvenar_hidden_suite", {{"request", "x"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("expected struct SealHiddenSuiteRequest"), std::string::npos)
        << refused.error();
}

TEST_F(TolvenarCommandRoad, TheRuntimeProbeRefusesAWrongContractBeforeTouchingAnything) {
    auto refused = call("probe_tolvenar_runtime",
                        {{"request", {{"schema", "autre"}, {"isolation_result", nullptr}}}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Contrat du préflight Chromium invalide.");
    EXPECT_FALSE(std::filesystem::exists(temp_.app_data() / "tolvenar-runtime-probe-v1"));

    auto unreadable = call("probe_tolvenar_runtime", {{"request", json::array({"x"})}});
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_NE(unreadable.error().find("struct ProbeTolvenarRuntimeRequest"), std::string::npos)
        << unreadable.error();
}

} // namespace
} // namespace kelvanor
