#include "run_road/run_id.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kelvanor {
namespace {

// Ids already stored must still be the ids the same seed gives: these were
// made before the run road served every kind of run.
TEST(RunId, TheSameSeedGivesTheIdStoredBefore) {
    const std::array<std::uint8_t, 16> zeros{};
    const std::string nonce = random_bytes_digest(zeros);
    EXPECT_EQ(nonce, "374708fff7719dd5979ec875d56cd2286f6d3cf7ec317a3b25632aab28ec37bb");
    const struct {
        const char* prefix;
        json seed;
        const char* id;
    } cases[] = {
        {"tvp-",
         {{"nonce_sha256", nonce},
          {"started_at_ms", 1700000000000},
          {"backend", "linux-bwrap-native"}},
         "tvp-31f862196e4f50723f3c3665"},
        {"wsa-",
         {{"nonce_sha256", nonce},
          {"started_at_ms", 1767225600000},
          {"candidate_id", "codex-cli:a"},
          {"backend", "b"}},
         "wsa-3dbb8b7d014c170a27848f8e"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make_run_id(c.prefix, c.seed), c.id) << c.prefix;
        EXPECT_EQ(make_run_id(c.prefix, c.seed), make_run_id(c.prefix, c.seed)) << c.prefix;
        // One byte of the nonce changes the whole id.
        json other = c.seed;
        std::array<std::uint8_t, 16> one{};
        one[15] = 1;
        other["nonce_sha256"] = random_bytes_digest(one);
        EXPECT_NE(make_run_id(c.prefix, other), c.id) << c.prefix;
    }
}

} // namespace
} // namespace kelvanor
