/*
 * Checks the form of a run id and its dependence on the nonce, with the other inputs held equal.
 */
#include "workstack_arena/workstack_arena_folders.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kelvanor {
namespace {

// Four characters of prefix and 24 hex digits make 28.
TEST(ArenaRunId, TwentyEightCharactersThatChangeWithTheNonce) {
    std::array<std::uint8_t, 16> nonce{};
    const std::string first = workstack_arena_run_id(nonce, 1767225600000, "codex-cli:a", "b");
    nonce[0] = 1;
    const std::string second = workstack_arena_run_id(nonce, 1767225600000, "codex-cli:a", "b");
    EXPECT_EQ(first.size(), 28u);
    EXPECT_TRUE(first.starts_with("wsa-"));
    // Starts at 4, past the prefix, whose letters are not hex digits.
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef", 4), std::string::npos);
    EXPECT_NE(first, second);
}

} // namespace
} // namespace kelvanor
