#include "workstack_arena/routed_candidate.hpp"

#include "workstack_arena/workstack_arena_chain_test_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Read from the routing the capability router really writes: the Codex
// candidate comes back with every member the router gave it.
TEST(RoutedCandidate, ReadsTheCandidateTheRouterWrote) {
    const test::Chain c = test::chain();
    const auto codex = find_routed_candidate(c.routing, test::kCodexId);
    ASSERT_TRUE(codex);
    EXPECT_EQ(codex->label, "Codex CLI natif");
    EXPECT_EQ(codex->environment, "linux_native");
    EXPECT_EQ(codex->provider, "openai");
    EXPECT_EQ(codex->kind, "official_cli");
    EXPECT_EQ(codex->executable, "codex");
    EXPECT_EQ(codex->version, "0.144.1");
    EXPECT_TRUE(codex->available);
    EXPECT_EQ(codex->capabilities, (std::vector<std::string>{"code", "repository_edit", "tests"}));
    EXPECT_FALSE(find_routed_candidate(c.routing, "codex-cli:wsl_default"));
}

// What the routing's validator lets through with another type reads as
// absent, never as a value the checks would accept.
TEST(RoutedCandidate, AMemberOfAnotherTypeReadsAsAbsent) {
    const test::Chain c = test::chain();
    json routing = c.routing;
    for (json& candidate : routing["candidates"]) {
        if (candidate["id"] != test::kCodexId)
            continue;
        candidate["version"] = 144;
        candidate["available"] = "true";
        candidate["executable"] = json::array({"codex"});
        candidate["capabilities"] = json::array({"code", 7, "tests"});
    }
    const auto codex = find_routed_candidate(routing, test::kCodexId);
    ASSERT_TRUE(codex);
    EXPECT_FALSE(codex->version);
    EXPECT_FALSE(codex->available);
    EXPECT_FALSE(codex->executable);
    EXPECT_EQ(codex->capabilities, (std::vector<std::string>{"code", "tests"}));
    routing["candidates"] = json::object();
    EXPECT_FALSE(find_routed_candidate(routing, test::kCodexId));
}

} // namespace
} // namespace kelvanor
