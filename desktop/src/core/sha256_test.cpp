#include "core/sha256.hpp"

#include "core/random_id.hpp"
#include "support/temp_app_dir.hpp"

#include <cstdio>
#include <filesystem>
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
    stream.update("");
    stream.update("bc");
    EXPECT_EQ(stream.finish(), sha256("abc"));
}

// The digest the system's own openssl prints for a file.
std::string openssl_digest(const std::filesystem::path& path) {
    const std::string command = "openssl dgst -sha256 -r '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line, 64) : std::string();
}

TEST(Sha256File, MatchesOpensslAcrossTheBlockEdge) {
    test::TempAppDir dir;
    for (std::size_t size : {std::size_t{0}, std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        const auto path = dir.root() / ("f" + std::to_string(size));
        test::write_text_file(path, content);
        const auto digest = sha256_file(path);
        ASSERT_TRUE(digest.has_value()) << size;
        EXPECT_EQ(*digest, openssl_digest(path)) << size;
        EXPECT_EQ(*digest, sha256_hex(content)) << size;
    }
}

TEST(Sha256File, OpenFailuresAreTheSystemError) {
    test::TempAppDir dir;
    const auto missing = sha256_file(dir.root() / "absent");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);

    test::write_text_file(dir.root() / "real", "abc");
    std::filesystem::create_symlink(dir.root() / "real", dir.root() / "link");
    EXPECT_EQ(sha256_file(dir.root() / "link").value(), sha256_hex("abc"));
    const auto refused = sha256_file(dir.root() / "link", LinkPolicy::refuse);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::errc::too_many_symbolic_link_levels);
}

TEST(RandomId, ShapeAndUniqueness) {
    const std::string id = random_id("als-", 8);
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
