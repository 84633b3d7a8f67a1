/*
 * Checks read_bridge_served on its own, without the tools that use it. One test compares every
 * field with its source in the fixture snapshot; the other removes or replaces members to pin down
 * the fallbacks.
 */
#include "mcp/bridge_served_record.hpp"

#include "mcp/bridge_fixtures_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(BridgeServedRecord, ServesEachMemberOfTheSnapshotThePageBuildsAsWritten) {
    const json snapshot = test::bridge_snapshot();
    const json& passport = snapshot.at("passport");
    const BridgeServedRecord read = read_bridge_served(snapshot);
    // The expected values use at(), which throws when a key is missing. A fixture that lost a
    // member therefore fails loudly instead of comparing null with null.
    EXPECT_EQ(read.generated_at, snapshot.at("generated_at"));
    EXPECT_EQ(read.permissions, snapshot.at("permissions"));
    EXPECT_EQ(read.privacy, snapshot.at("privacy"));
    EXPECT_EQ(read.recommendation, snapshot.at("recommendation"));
    EXPECT_EQ(read.drelmont, snapshot.at("drelmont"));
    EXPECT_EQ(read.installed_models, snapshot.at("installed_models"));
    EXPECT_EQ(read.benchmark_proofs, snapshot.at("benchmark_proofs"));
    EXPECT_EQ(read.passport, passport);
    EXPECT_EQ(read.passport_sha256, passport.at("integrity").at("digest"));
    EXPECT_EQ(read.machine, passport.at("machine"));
    EXPECT_EQ(read.machine_provenance, passport.at("machine_provenance"));
    EXPECT_EQ(read.app_version, passport.at("binding").at("app_version"));
    EXPECT_EQ(read.build_id, passport.at("binding").at("build_id"));
    EXPECT_EQ(read.os, passport.at("binding").at("os"));
    EXPECT_EQ(read.hardware_doctor, passport.at("hardware_doctor"));
    EXPECT_EQ(read.runtime_readiness, passport.at("runtime_readiness"));
    EXPECT_EQ(read.model_autopilot, passport.at("model_autopilot"));
}

// What the page left out is served as null, never as a member of the same
// name found elsewhere: the snapshot's own recommendation is not the
// passport's, and the lists fall back to empty only when absent.
TEST(BridgeServedRecord, AMemberLeftOutReadsAsNullOrEmptyAndNoOtherStandsIn) {
    json snapshot = test::bridge_snapshot();
    snapshot.erase("recommendation");
    snapshot.erase("installed_models");
    // Present but not an array: the empty object must come back as an object, unlike the erased
    // installed_models, which reads as [].
    snapshot["benchmark_proofs"] = json::object();
    // Removes the parent of three fields, so /binding/app_version has to read as null when even
    // its first step is missing.
    snapshot["passport"].erase("binding");
    const BridgeServedRecord read = read_bridge_served(snapshot);
    // Makes the next check meaningful: the passport does hold a recommendation, so a null shows
    // that the reader did not take that one instead.
    ASSERT_TRUE(snapshot.at("passport").contains("recommendation"));
    EXPECT_EQ(read.recommendation, nullptr);
    EXPECT_EQ(read.installed_models, json::array());
    EXPECT_EQ(read.benchmark_proofs, json::object());
    EXPECT_EQ(read.app_version, nullptr);
    EXPECT_EQ(read.machine, snapshot.at("passport").at("machine"));

    // The passport is a plain string here. It is still served as written, while pointers into it
    // read as null instead of failing.
    const BridgeServedRecord bare = read_bridge_served(json{{"passport", "texte"}});
    EXPECT_EQ(bare.passport, "texte");
    EXPECT_EQ(bare.passport_sha256, nullptr);
    EXPECT_EQ(bare.machine, nullptr);
}

} // namespace
} // namespace kelvanor
