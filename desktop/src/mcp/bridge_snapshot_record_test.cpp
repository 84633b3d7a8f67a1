/*
 * Checks the reading step on its own, first on the fixture snapshot, where each value must be the
 * one the validation asks for, then on snapshots altered in one place. The altered cases show how
 * a wrong type reads as absent without disturbing its neighbours.
 */
#include "mcp/bridge_snapshot_record.hpp"

#include "mcp/bridge_fixtures_test.hpp"
#include "mcp/bridge_snapshot.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(BridgeSnapshotRecord, ReadsEveryPromiseOfTheSnapshotThePageBuilds) {
    const json snapshot = test::bridge_snapshot();
    const BridgeSnapshotRecord read = read_bridge_snapshot(snapshot);
    EXPECT_TRUE(read.is_object);
    EXPECT_EQ(read.schema, "kelvanor.local_capability_bridge.v1");
    EXPECT_EQ(read.contract_version, "2026-07-27");
    // One entry per rule, including rules whose member might be missing, so the count does not
    // depend on the snapshot.
    ASSERT_EQ(read.flags.size(), 17u);
    for (const JsonFlag& flag : read.flags)
        EXPECT_TRUE(flag.holds()) << flag.pointer;
    EXPECT_EQ(read.mcp_transport, "streamable_http");
    EXPECT_EQ(read.mcp_protocol_version, "2025-11-25");
    ASSERT_TRUE(read.mcp_tools.has_value());
    ASSERT_EQ(read.mcp_tools->size(), kBridgeToolNames.size());
    for (std::string_view name : kBridgeToolNames)
        EXPECT_NE(std::find(read.mcp_tools->begin(), read.mcp_tools->end(), name),
                  read.mcp_tools->end())
            << name;
    EXPECT_EQ(read.passport_schema, "kelvanor.ai_capability_passport.v1");
    // Compares addresses, not contents: the record must point into this snapshot and not at a
    // copy.
    EXPECT_EQ(read.passport, &snapshot.at("passport"));
}

// A promise spelled in another type is not kept, and a tool name of another
// type keeps its place without naming a tool.
TEST(BridgeSnapshotRecord, NearTwinsReadApartFromThePromise) {
    const struct {
        const char* why;
        json value;
        std::optional<bool> found;
    } flags[] = {
        {"control: the boolean true", true, true},
        {"the text \"true\"", "true", std::nullopt},
        {"one", 1, std::nullopt},
    };
    // Each row starts from a fresh snapshot, so one replaced value cannot affect the next row.
    for (const auto& f : flags) {
        json snapshot = test::bridge_snapshot();
        snapshot["read_only"] = f.value;
        const BridgeSnapshotRecord read = read_bridge_snapshot(snapshot);
        // Makes sure the first flag is the one just changed before its value is judged.
        ASSERT_EQ(read.flags.front().pointer, "/read_only");
        EXPECT_EQ(read.flags.front().found, f.found) << f.why;
    }

    json snapshot = test::bridge_snapshot();
    // The name is wrapped in an object, so the entry still contains the right text but is not a
    // text itself.
    snapshot["mcp"]["tools"][0] = json::object({{"name", snapshot["mcp"]["tools"][0]}});
    const BridgeSnapshotRecord read = read_bridge_snapshot(snapshot);
    ASSERT_TRUE(read.mcp_tools.has_value());
    EXPECT_EQ(read.mcp_tools->front(), std::nullopt);
    EXPECT_EQ(read.mcp_tools->size(), kBridgeToolNames.size());

    // A bare text, even a valid tool name, is not taken as a list of one.
    snapshot["mcp"]["tools"] = "kelvanor_get_tarvelo_status";
    EXPECT_EQ(read_bridge_snapshot(snapshot).mcp_tools, std::nullopt);
}

} // namespace
} // namespace kelvanor
