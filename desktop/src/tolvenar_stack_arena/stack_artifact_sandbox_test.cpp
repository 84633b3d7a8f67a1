// The artifact import against real bubblewrap and Chromium: the repaired
// game passes every objective check, and a game the static gate refuses is
// a conclusive failure that still names its submission.
#include "tolvenar_stack_arena/stack_artifact_core.hpp"

#include "tolvenar_stack_arena/stack_import_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

class SandboxStackImport : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists("/usr/lib/chromium/chromium"))
            GTEST_SKIP() << "Chromium absent";
    }
    test::StackImportFixture f;
};

TEST_F(SandboxStackImport, TheRepairedGamePassesAllFiftyOneChecks) {
    const auto result = f.import(real_stack_evaluators(f.vault, f.data_dir()));
    ASSERT_TRUE(result.has_value()) << result.error();
    const json& r = *result;
    ASSERT_EQ(r["schema"], kStackRunResultSchema) << r.dump();
    EXPECT_EQ(r["quality"]["visible_gameplay"],
              json::parse(R"({"passed": 39, "total": 39, "viewports": 3})"));
    EXPECT_EQ(r["quality"]["hidden_holdout"]["passed"], 5);
    EXPECT_EQ(r["quality"]["hidden_holdout"]["total"], 5);
    EXPECT_GT(r["quality"]["static_checks"]["duration_ms"].get<std::uint64_t>(), 0u);
    EXPECT_GT(r["timing"]["evaluation_ms"].get<std::uint64_t>(), 0u);
    EXPECT_TRUE(validate_tolvenar_stack_run_result(json::parse(r.dump())).has_value());
    EXPECT_TRUE(fs::is_empty(f.run_root()));
}

TEST_F(SandboxStackImport, FetchWithASpaceIsStoppedByTheStaticGate) {
    auto game = test::repaired_game();
    game["game.js"] += "\n// fetch (\"elsewhere\")\n";
    f.write_artifact(game);
    const auto receipt = f.import(real_stack_evaluators(f.vault, f.data_dir()));
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    EXPECT_EQ((*receipt)["outcome"]["stage"], "static_checks");
    EXPECT_EQ((*receipt)["outcome"]["reason_code"], "static_checks_failed");
    EXPECT_EQ((*receipt)["outcome"]["conclusive"], true);
    EXPECT_TRUE((*receipt)["artifact"]["digest"].is_string());
    EXPECT_TRUE(fs::is_empty(f.run_root()));
}

} // namespace
} // namespace kelvanor
