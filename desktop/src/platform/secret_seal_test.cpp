/*
 * Exercises sealing and unsealing against real folders and key files made under a temporary
 * directory. The cases check the round trip and file modes, the refusal of altered or malformed
 * values, and that concurrent first seals end up with one key.
 */
#include "platform/secret_seal.hpp"

#include "core/base64.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // Drops the file type bits so that the result compares directly with a mode such as 0600.
    return st.st_mode & 07777;
}

std::string unsealed(const fs::path& dir, std::string_view sealed) {
    auto plain = unseal_secret(dir, sealed);
    return plain ? std::string(plain->view()) : std::string("<none>");
}

TEST(SecretSeal, RoundTripsUnderAPrivateKeyFile) {
    test::TempAppDir temp;
    const fs::path dir = temp.app_data();
    auto sealed = seal_secret(dir, std::string(32, '\x07'));
    ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
    EXPECT_TRUE(sealed->starts_with("kseal1:"));
    EXPECT_NE(sealed->size(), 32u);
    EXPECT_EQ(unsealed(dir, *sealed), std::string(32, '\x07'));
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(dir / "user-seal-v1.key"), 0600u);
    EXPECT_EQ(fs::file_size(dir / "user-seal-v1.key"), 32u);

    // The same key seals every later value; nonces differ.
    auto again = seal_secret(dir, std::string(32, '\x07'));
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(*again, *sealed);
    EXPECT_EQ(unsealed(dir, *again), std::string(32, '\x07'));
}

TEST(SecretSeal, UnsealingRefusesWhatDoesNotAuthenticateAndCreatesNothing) {
    test::TempAppDir temp;
    const fs::path dir = temp.app_data();
    const fs::path other = temp.root() / "other";
    auto sealed = seal_secret(dir, "token-value");
    ASSERT_TRUE(sealed.has_value());
    std::string tampered = *sealed;
    // Six characters from the end is clear of Base64 padding, which takes two at most, and the A/B
    // choice guarantees a real change. Here the 39-byte box encodes to 52 characters, so the edit
    // lands in the tag.
    tampered[tampered.size() - 6] = tampered[tampered.size() - 6] == 'A' ? 'B' : 'A';
    const std::string box = *base64_decode(std::string_view(*sealed).substr(7));

    // The 27-byte box is one short of nonce plus tag and fails the length check. The one missing
    // its last byte still has 38 bytes, passes that check and is refused by authentication.
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"changed byte", tampered},
        {"no prefix", sealed->substr(7)},
        {"plain value", "token-value"},
        {"not Base64", "kseal1:***"},
        {"shorter than nonce and tag", "kseal1:" + base64_encode(box.substr(0, 27))},
        {"tag cut off", "kseal1:" + base64_encode(box.substr(0, box.size() - 1))},
    };
    for (const auto& [why, text] : refused)
        EXPECT_EQ(unsealed(dir, text), "<none>") << why;

    // Another folder has no key: nothing unseals, and nothing is created.
    EXPECT_EQ(unsealed(other, *sealed), "<none>");
    // A failed unseal must not leave the folder behind, as sealing there would.
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(unsealed(fs::path(), *sealed), "<none>");
}

TEST(SecretSeal, FirstSealsAtOnceShareOneKey) {
    test::TempAppDir temp;
    const fs::path dir = temp.app_data();
    std::vector<std::string> sealed(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sealed.size(); ++i)
        threads.emplace_back([&, i] { sealed[i] = seal_secret(dir, "s").value_or(""); });
    for (auto& t : threads)
        t.join();
    for (const auto& s : sealed)
        EXPECT_EQ(unsealed(dir, s), "s");
}

} // namespace
} // namespace kelvanor
