/*
 * Exercises the key file through real files in a temporary application folder: creation,
 * reloading, refusal and plain lookup. Most cases prepare the folder with KeyFolder, call load,
 * then look at both the result and what is left on disk. The file checks matter as much as the
 * returned key, since a refused key file must stay as it was.
 */
#include "proof/proof_signing_key.hpp"

#include "core/sha256.hpp"
#include "proof/proof_fixtures_test.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::read_text_file;
using test::TempAppDir;
using test::write_text_file;

// RFC 8032, section 7.1, test 1.
const std::string kRfcSeed = "\x9d\x61\xb1\x9d\xef\xfd\x5a\x60\xba\x84\x4a\xf4\x92\xec\x2c\xc4"
                             "\x44\x49\xc5\x69\x7b\x32\x69\x19\x70\x3b\xac\x03\x1c\xae\x7f\x60";
// The public key that belongs to kRfcSeed, so the derivation is compared with a published pair and
// not with its own output.
const std::string kRfcPublicKey =
    "\xd7\x5a\x98\x01\x82\xb1\x0a\xb7\xd5\x4b\xfe\xd3\xc9\x64\x07\x3a"
    "\x0e\xe1\x72\xf3\xda\xa6\x23\x25\xaf\x02\x1a\x68\xf7\x07\x51\x1a";

// `temp` must stay the first member: the initialisers of the others call it, and members are
// initialised in the order they are declared.
struct KeyFolder {
    TempAppDir temp;
    AppHandle app{temp.app_data(), nullptr, nullptr};
    fs::path key = temp.app_data() / "proof-export-ed25519-v1.key";
    fs::path tmp = temp.app_data() / "proof-export-ed25519-v1.tmp";
};

// The two calls in the order that creation needs, folder first and then file.
Result<ProofSigningKey> load(const KeyFolder& folder) {
    auto path = TRY(ensure_proof_key_folder(folder.app));
    return read_or_create_proof_key_file(path);
}

TEST(ProofSigningKey, FirstUseCreatesOneSealedPrivateKeyFile) {
    KeyFolder folder;
    auto first = load(folder);
    ASSERT_TRUE(first.has_value()) << first.error();
    struct stat st {};
    ASSERT_EQ(::stat(folder.key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // A size of 32 would mean that the bare seed had been written, and the reader would take it
    // for one.
    EXPECT_NE(st.st_size, 32);
    EXPECT_TRUE(read_text_file(folder.key).starts_with("kseal1:"));
    EXPECT_FALSE(fs::exists(folder.tmp));

    // The second load must read the stored file; a newly made key would differ in both seed and
    // public key.
    auto second = load(folder);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->public_key, first->public_key);
    EXPECT_EQ(second->seed.view(), first->seed.view());

    const std::string id = proof_key_id(first->public_key);
    // 12 characters of "local-proof-" and 24 hex digits.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(read_local_proof_key_id(folder.app), id);
}

TEST(ProofSigningKey, AHandWrittenBareSeedIsRead) {
    KeyFolder folder;
    write_text_file(folder.key, kRfcSeed);
    auto key = load(folder);
    ASSERT_TRUE(key.has_value()) << key.error();
    const std::string expected_id = "local-proof-" + sha256_hex(kRfcPublicKey).substr(0, 24);
    EXPECT_EQ(proof_key_id(key->public_key), expected_id);
    EXPECT_EQ(read_local_proof_key_id(folder.app), expected_id);
    // Reading a bare seed does not rewrite it in sealed form.
    EXPECT_EQ(read_text_file(folder.key), kRfcSeed);
}

// The sizes 31 and 33 sit on either side of a bare seed, "kseal1:AAAA" has the sealed prefix but
// no valid content, and 5000 bytes exceed the 4096-byte cap. All four get the same text.
TEST(ProofSigningKey, AFileWithNoValidKeyIsRefusedAndLeftAlone) {
    for (const std::string& content : {std::string(31, 'a'), std::string(33, 'a'),
                                       std::string("kseal1:AAAA"), std::string(5000, 'a')}) {
        KeyFolder folder;
        write_text_file(folder.key, content);
        auto key = load(folder);
        ASSERT_FALSE(key.has_value());
        EXPECT_EQ(test::error_of(key), "Cle locale de preuve invalide.");
        EXPECT_EQ(read_text_file(folder.key), content);
        EXPECT_EQ(read_local_proof_key_id(folder.app), std::nullopt);
    }
}

TEST(ProofSigningKey, ASealedKeyNeedsItsOwnSealingKey) {
    KeyFolder folder;
    ASSERT_TRUE(load(folder).has_value());
    const std::string sealed = read_text_file(folder.key);
    // The sealed file stays intact while the key that sealed it is swapped, so only the unsealing
    // can fail.
    fs::remove(folder.temp.app_data() / "user-seal-v1.key");
    write_text_file(folder.temp.app_data() / "user-seal-v1.key", std::string(32, 'z'));
    EXPECT_EQ(test::error_of(load(folder)), "Cle locale de preuve invalide.");
    EXPECT_EQ(read_text_file(folder.key), sealed);
}

// A leftover under the temporary name must not block the creation, and the rename must leave
// nothing there.
TEST(ProofSigningKey, AStaleTemporaryIsReplaced) {
    KeyFolder folder;
    write_text_file(folder.tmp, "left by an interrupted creation");
    ASSERT_TRUE(load(folder).has_value());
    EXPECT_FALSE(fs::exists(folder.tmp));
    EXPECT_TRUE(fs::exists(folder.key));
}

TEST(ProofSigningKey, FolderAndReadFailuresHaveTheirTexts) {
    EXPECT_EQ(test::error_of(ensure_proof_key_folder(AppHandle{})),
              "Dossier local de signature indisponible.");
    KeyFolder blocked;
    write_text_file(blocked.temp.root() / "file", "");
    // The parent "file" is a regular file, so no folder can be made beneath it.
    const AppHandle under_a_file{blocked.temp.root() / "file" / "app", nullptr, nullptr};
    EXPECT_EQ(test::error_of(ensure_proof_key_folder(under_a_file)),
              "Creation du dossier local de signature impossible.");

    KeyFolder linked;
    // The link leads to a perfectly valid seed: the refusal comes from the link, hence the reading
    // text and not the invalid-key one.
    write_text_file(linked.temp.root() / "elsewhere", kRfcSeed);
    fs::create_directories(linked.temp.app_data());
    fs::create_symlink(linked.temp.root() / "elsewhere", linked.key);
    EXPECT_EQ(test::error_of(load(linked)), "Lecture de la cle locale impossible.");
}

TEST(ProofSigningKey, LookingForTheLocalKeyCreatesNothing) {
    KeyFolder folder;
    EXPECT_EQ(read_local_proof_key_id(folder.app), std::nullopt);
    EXPECT_EQ(read_local_proof_key_id(AppHandle{}), std::nullopt);
    // Not even the data folder may appear after a lookup.
    EXPECT_FALSE(fs::exists(folder.temp.app_data()));
}

} // namespace
} // namespace kelvanor
