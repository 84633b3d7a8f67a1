/*
 * Tests writing a bundle to disk and the whole export around it. The first group calls
 * write_proof_bundle_file directly with bundles that are at the size cap, over it, altered or
 * without an id, and counts what is left in the folder. The second runs the full export through a
 * fixture with scripted dialogs, a fixed ledger and a fixed clock. That makes the export id
 * repeatable, which the test of a second export depends on.
 */
#include "proof/proof_export.hpp"

#include "evidence/ledger_fixtures_test.hpp"
#include "proof/proof_bundle.hpp"
#include "proof/proof_fixtures_test.hpp"
#include "support/scripted_dialogs.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::read_text_file;
using test::write_text_file;

// The ledger is empty and the time is always 7, so each call gives the same export id.
json signed_bundle(const ProofSigningKey& key) {
    return build_proof_bundle(test::sealed_passport(), test::ledger_with_entries(0), key, 7)
        .value();
}

// Needed after each change to the content, because the writer verifies what it reads back. The
// digest comes first, since the signature is made over its text.
void resign(json& bundle, const ProofSigningKey& key) {
    const std::string digest =
        canonical_digest_without(bundle, {"integrity", "signature"}, FloatForm::ecmascript);
    bundle["integrity"]["digest"] = digest;
    const auto signature = ed25519_sign(key.seed.view(), digest);
    bundle["signature"]["signature_base64"] =
        base64_encode({reinterpret_cast<const char*>(signature->data()), signature->size()});
}

// Counts the direct entries of the folder, subfolders included, without going into them.
std::size_t count_files(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The temporary directory must be declared before the path, because members are initialized in
// that order and the path is taken from it. Exports go to their own "out" folder, so counting its
// entries sees nothing else.
struct Folder {
    test::TempAppDir temp;
    fs::path path = temp.root() / "out";
    Folder() { fs::create_directories(path); }
};

TEST(ProofBundleFile, APrettyTextOfExactlyTheCapIsWrittenAndOneByteMoreIsNot) {
    const auto key = test::key_from_seed_byte(3);
    json bundle = signed_bundle(key);
    bundle["padding"] = "";
    resign(bundle, key);
    // Measured with dump(2), the indented form the writer uses, while the padding is still empty.
    // Each "p" adds one byte, and signing again keeps the lengths, so the text ends exactly at the
    // cap.
    bundle["padding"] = std::string(kProofBundleMaxBytes - bundle.dump(2).size(), 'p');
    resign(bundle, key);

    Folder at_cap;
    auto written = write_proof_bundle_file(at_cap.path, bundle);
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(written->bytes_written, kProofBundleMaxBytes);
    EXPECT_EQ(fs::file_size(at_cap.path / written->filename), kProofBundleMaxBytes);

    // The compact form still fits, since it lacks the line breaks and indents; only the writer's
    // own limit on the indented text is passed.
    bundle["padding"] = bundle["padding"].get<std::string>() + "p";
    resign(bundle, key);
    Folder over;
    EXPECT_EQ(test::error_of(write_proof_bundle_file(over.path, bundle)),
              "Dossier de preuve trop volumineux.");
    // The size is checked before the file is created, so there is nothing to remove.
    EXPECT_EQ(count_files(over.path), 0u);
}

TEST(ProofBundleFile, NeverReplacesAndRemovesWhatFailsItsCheck) {
    const auto key = test::key_from_seed_byte(3);
    const json bundle = signed_bundle(key);
    const std::string name =
        "kelvanor-proof-bundle-" + bundle["export_id"].get<std::string>() + ".json";

    Folder taken;
    write_text_file(taken.path / name, "earlier");
    EXPECT_EQ(test::error_of(write_proof_bundle_file(taken.path, bundle)),
              "Un dossier de preuve du meme nom existe deja.");
    EXPECT_EQ(read_text_file(taken.path / name), "earlier");
    // The earlier file must survive the failure: the clean-up may only touch a file that this call
    // created.
    EXPECT_EQ(count_files(taken.path), 1u);

    // Any other failure to create it carries the system's reason, no path.
    Folder long_name;
    json long_id = bundle;
    // The name becomes 22 + 300 + 5 = 327 characters, more than the 255 bytes that common file
    // systems allow.
    long_id["export_id"] = std::string(300, 'x');
    const auto refused = write_proof_bundle_file(long_name.path, long_id);
    EXPECT_EQ(test::error_of(refused),
              "Ecriture du dossier de preuve impossible: " +
                  std::make_error_code(std::errc::filename_too_long).message());
    EXPECT_EQ(count_files(long_name.path), 0u);

    Folder unchecked;
    json tampered = bundle;
    // The bundle is not signed again, so it can be written but fails when read back. The empty
    // folder afterwards shows that the file was removed.
    tampered["limitations"][0] = "Tout est prouve.";
    EXPECT_EQ(test::error_of(write_proof_bundle_file(unchecked.path, tampered)),
              "Integrite du dossier de preuve invalide.");
    EXPECT_EQ(count_files(unchecked.path), 0u);

    Folder no_id;
    json without_id = bundle;
    without_id.erase("export_id");
    EXPECT_EQ(test::error_of(write_proof_bundle_file(no_id.path, without_id)),
              "Identifiant du dossier de preuve absent.");
    // The bundle is good here; the writer does not create a folder that is missing.
    EXPECT_EQ(test::error_of(write_proof_bundle_file(no_id.path / "missing", bundle)),
              "Le dossier de destination n'existe pas.");
}

// Runs the real export with only the dialogs, the ledger and the clock replaced. Keys and files
// are really made, under a temporary directory.
class ProofExport : public ::testing::Test {
  protected:
    ProofExportEnv env() {
        // One ledger and one time, so both exports get the same id.
        return {&lock_,
                [](const AppHandle&) -> Result<json> { return test::ledger_with_entries(2); },
                [] { return std::uint64_t{1'765'000'000'000}; }};
    }
    Result<json> run() {
        // Both answers are scripted anew for each run, so a test can call run() more than once.
        dialogs_->will_confirm(true);
        dialogs_->will_pick(folder_.path);
        return export_velmora_proof_bundle(
            app_, {"kelvanor.proof_export_request.v1", test::sealed_passport()}, env());
    }

    // The order of these members matters: app_ is built from folder_ and dialogs_, so they must
    // come first.
    Folder folder_;
    std::shared_ptr<test::ScriptedDialogs> dialogs_ = std::make_shared<test::ScriptedDialogs>();
    AppHandle app_{folder_.temp.app_data(), dialogs_, nullptr};
    ProofExportLock lock_;
};

TEST_F(ProofExport, ASecondExportOfTheSameIdLeavesTheFirstFileAlone) {
    auto first = run();
    ASSERT_TRUE(first.has_value()) << first.error();
    const fs::path file = folder_.path / (*first)["filename"].get<std::string>();
    const std::string content = read_text_file(file);
    // The second run finds the key of the first and derives the same id from the same time,
    // passport and ledger, so it fails only when creating the file.
    EXPECT_EQ(test::error_of(run()), "Un dossier de preuve du meme nom existe deja.");
    EXPECT_EQ(read_text_file(file), content);
}

TEST_F(ProofExport, TheAnswerCarriesTheLedgerTheBundleSigned) {
    auto answer = run();
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const json expected = test::ledger_with_entries(2);
    EXPECT_EQ((*answer)["ledger"], expected);
    // The digest in the receipt must be that of the ledger handed back beside it, so a caller can
    // match the two.
    EXPECT_EQ((*answer)["ledger_sha256"], expected["integrity"]["digest"]);
    EXPECT_EQ((*answer)["ledger_entries"], 2);
}

TEST_F(ProofExport, ABrokenLockStopsBeforeTheKeyIsMade) {
    // The dialogs are still answered in this run, because the lock is taken after them. The
    // missing key file and the empty folder show that nothing inside the locked part ran.
    lock_.mark_broken();
    EXPECT_EQ(test::error_of(run()), "Verrou d'export de preuve indisponible.");
    EXPECT_FALSE(fs::exists(folder_.temp.app_data() / "proof-export-ed25519-v1.key"));
    EXPECT_EQ(count_files(folder_.path), 0u);
}

} // namespace
} // namespace kelvanor
