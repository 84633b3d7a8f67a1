/*
 * Pins the hash to known digests and to input fed in pieces, and checks the shape and distinctness
 * of generated identifiers and tokens.
 */
#include "core/sha256.hpp"

#include "core/random_id.hpp"
#include <gtest/gtest.h>
#include <set>

namespace kelvanor {
namespace {

TEST(Sha256, KnownVectorsAndStreaming) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256Stream stream;
    stream.update("a");
    // An empty piece must leave the state unchanged; the three calls together feed the same bytes
    // as "abc".
    stream.update("");
    stream.update("bc");
    EXPECT_EQ(stream.finish(), sha256("abc"));
}

TEST(RandomId, ShapeAndUniqueness) {
    const std::string id = random_id("als-", 8);
    // Four characters of prefix, then two hex digits for each of 8 bytes.
    EXPECT_EQ(id.size(), 4u + 16u);
    EXPECT_TRUE(id.starts_with("als-"));
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 4), std::string::npos);
    std::set<std::string> tokens;
    for (int i = 0; i < 100; ++i) {
        const std::string token = bearer_token();
        EXPECT_EQ(token.size(), 64u);
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 100u);
}

} // namespace
} // namespace kelvanor
