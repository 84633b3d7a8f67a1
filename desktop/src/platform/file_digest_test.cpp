/*
 * Compares sha256_file with the openssl command and with sha256_hex on files around the 1 MiB
 * block size, then checks the answers for an absent name, a followed link and a refused one.
 */
#include "platform/file_digest.hpp"

#include "core/sha256.hpp"
#include "support/temp_app_dir.hpp"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The digest the system's own openssl prints for a file.
std::string openssl_digest(const std::filesystem::path& path) {
    const std::string command = "openssl dgst -sha256 -r '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    // With -r the digest comes first on the line, as 64 hex characters for 32 bytes; the file name
    // after it is dropped.
    return read ? std::string(line, 64) : std::string();
}

TEST(Sha256File, MatchesOpensslAcrossTheBlockEdge) {
    test::TempAppDir dir;
    // Size 0 ends at the first read, 1 MiB fills one block exactly, and one byte more leaves a
    // last block of a single byte.
    for (std::size_t size : {std::size_t{0}, std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
        std::string content(size, '\0');
        // Without the i / 7 term the content would repeat every 256 bytes.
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
    // The same link was followed just above, so only the FinalLink argument can make this call
    // fail.
    const auto refused = sha256_file(dir.root() / "link", FinalLink::refuse);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::errc::too_many_symbolic_link_levels);
}

} // namespace
} // namespace kelvanor
