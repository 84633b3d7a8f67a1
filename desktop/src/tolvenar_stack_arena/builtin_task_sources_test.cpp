/*
 * Checks the embedded texts of both tasks against their embedded digests, and checks that the
 * repair starter lacks the strings a repair has to bring back. Both tests go through the catalog
 * and the shared sources, so a text changed without its digest fails here.
 */
#include "tolvenar_stack_arena/builtin_task_sources.hpp"

#include "core/sha256.hpp"
#include "tolvenar/tolvenar_assets.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Every embedded digest is recomputed here from the embedded texts.
TEST(BuiltinTaskSources, EveryDigestMatchesItsText) {
    const auto& sources = builtin_arena_task_sources();
    for (const char* id : {"vodavo-dizu-greenfield-v1", "vodavo-dizu-repair-v1"}) {
        const auto task = tolvenar_task_catalog(std::string_view(id), sources);
        ASSERT_TRUE(task) << task.error();
        for (const auto& file : task->starter_files)
            EXPECT_EQ(file.expected_sha256, sha256_hex(file.content)) << id << " " << file.name;
        const auto bundle = verify_starter_bundle(*task);
        ASSERT_TRUE(bundle) << bundle.error();
        // The digest the verifier returns must also equal one hashed here, so its own success is
        // not the only evidence.
        EXPECT_EQ(*bundle, sha256_hex(starter_bundle_text(task->starter_files)));
    }
    EXPECT_EQ(sources.greenfield_bundle_sha256, kStarterBundleSha256);
    const auto identity = tolvenar_task_identity(sources);
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ((*identity)["version"], "1.0.0-exploratory");
    EXPECT_EQ((*identity)["visible_contract_version"], "1.0.0");
}

TEST(BuiltinTaskSources, RepairStarterHoldsNoTarget) {
    const auto task = tolvenar_task_catalog("vodavo-dizu-repair-v1", builtin_arena_task_sources());
    ASSERT_TRUE(task);
    const std::array<const char*, 5> targets = {
        "data-status=\"reference\"", "const transform = seedU32 & 7;",
        "const connectedPairs = COLORS.filter((color) => game.paths.get(color).length > 0).length;",
        "return newGame(game.seed);", "    min-width: 280px;"};
    // Each target is searched in every starter file, not only in the one it would belong to.
    for (const auto& file : task->starter_files) {
        for (const char* target : targets)
            EXPECT_EQ(file.content.find(target), std::string::npos) << file.name << ": " << target;
    }
    // The first file must also carry the replacement status, so an empty text cannot pass merely
    // by lacking the targets.
    EXPECT_NE(task->starter_files[0].content.find("data-status=\"candidate\""), std::string::npos);
}

} // namespace
} // namespace kelvanor
