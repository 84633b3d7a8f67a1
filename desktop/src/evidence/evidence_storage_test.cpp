/*
 * Tests loading, saving, resetting and locating the ledger file against real files in a temporary
 * folder. Most load rules are rows of one table: a row plants files, the shared test takes a
 * snapshot and loads, and then either the refusal must leave the snapshot unchanged or the row's
 * own check looks at the result. Tests for save, reset and path follow separately. Planted ledgers
 * are resealed when a case needs valid digests, so that only the intended fault is left.
 */
#include "evidence/evidence_storage.hpp"

#include "evidence/evidence_documents.hpp"
#include "evidence/evidence_verification.hpp"
#include "evidence/ledger_fixtures_test.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::ledger_with_entries;
using test::read_text_file;
using test::write_text_file;

// The layout a save produces, so planted files look like ones the program wrote.
std::string file_text(const json& ledger) {
    return ledger.dump(2);
}

// A version 1 file as older builds wrote it: same chain, no storage members.
json version_one_ledger(std::size_t entries) {
    // Starts from a current ledger and takes away what version 2 added. The extra member lets the
    // migration test show that unknown members survive. Only the ledger is resealed, since its
    // entries and their chain have not changed.
    json ledger = ledger_with_entries(entries);
    ledger["schema"] = kEvidenceLedgerV1Schema;
    ledger.erase("storage_version");
    ledger.erase("contract_version");
    ledger.erase("migration_history");
    ledger["from_an_older_build"] = true;
    test::reseal(ledger);
    return ledger;
}

// A valid version 2 text of exactly `bytes` bytes.
std::string ledger_text_of_size(std::size_t bytes) {
    // The size is measured with empty padding, and each 'p' then adds one byte: with a base of 900
    // bytes and a target of 1000, the padding is 100 long. Resealing afterwards must not alter the
    // length, which holds as long as the new digest is as long as the old one. The target must not
    // be below the base, because the unsigned subtraction would wrap.
    json ledger = new_evidence_ledger(1).value();
    ledger["padding"] = "";
    const std::size_t base = file_text(ledger).size();
    ledger["padding"] = std::string(bytes - base, 'p');
    test::reseal(ledger);
    return file_text(ledger);
}

// Every file under the folder with its content ("<dir>" for folders).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Names are relative to the folder, so comparing two maps shows files that were added,
    // removed, renamed or changed. A missing folder gives an empty map.
    std::map<std::string, std::string> files;
    if (!fs::exists(dir))
        return files;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(item.path(), dir).string();
        files[name] = item.is_directory() ? "<dir>" : read_text_file(item.path());
    }
    return files;
}

// A row with an error must leave the files alone and needs no check. A row without one must supply
// check, because the test calls it without asking whether it is set, and an empty std::function
// throws.
struct FileCase {
    const char* name;
    std::function<void(const fs::path& main)> setup;
    const char* error;                                                 // nullptr: the load succeeds
    std::function<void(const fs::path&, const json&)> check = nullptr; // after a success
};

class EvidenceLedgerFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(EvidenceLedgerFiles, LoadRefusesWithoutTouchingOrLoadsAsFound) {
    test::TempAppDir temp;
    const AppHandle app{temp.app_data(), nullptr, nullptr};
    auto path = evidence_ledger_path(app);
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(fs::is_directory(temp.app_data()));
    GetParam().setup(*path);
    // Taken after setup, so it holds the planted files and whatever creating the path made. Only
    // the load can cause a difference.
    const auto before = snapshot(temp.app_data());

    // 777 is the time given to the load. It shows up only where a new ledger is made, as the
    // absent case checks.
    auto loaded = load_evidence_ledger(*path, 777);
    if (GetParam().error) {
        ASSERT_FALSE(loaded.has_value());
        // Only the start is compared, because some messages end with detail from the parser or the
        // system.
        EXPECT_TRUE(loaded.error().starts_with(GetParam().error)) << loaded.error();
        EXPECT_EQ(snapshot(temp.app_data()), before);
    } else {
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_TRUE(check_evidence_ledger_contract(*loaded).has_value());
        GetParam().check(*path, *loaded);
    }
}

// Spells the companion names out again instead of using the code under test, so a change of suffix
// there makes these tests fail.
fs::path bak(const fs::path& main) {
    return fs::path(main.string() + ".bak");
}
fs::path tmp(const fs::path& main) {
    return fs::path(main.string() + ".tmp");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EvidenceLedgerFiles,
    ::testing::Values(
        FileCase{"absent", [](const fs::path&) {}, nullptr,
                 [](const fs::path& main, const json& ledger) {
                     EXPECT_FALSE(fs::exists(main));
                     EXPECT_EQ(ledger["verification"]["last_verified_at_ms"], 777);
                 }},
        FileCase{"current",
                 [](const fs::path& main) {
                     json ledger = ledger_with_entries(2);
                     // The contract check accepts a member it doesn't know as long as the seal
                     // covers it, and the load hands it back unchanged.
                     ledger["member_of_a_newer_build"] = {{"kept", true}};
                     test::reseal(ledger);
                     write_text_file(main, file_text(ledger));
                 },
                 nullptr,
                 [](const fs::path&, const json& ledger) {
                     EXPECT_EQ(ledger["member_of_a_newer_build"], (json{{"kept", true}}));
                 }},
        FileCase{
            "version_one_migrated",
            [](const fs::path& main) { write_text_file(main, file_text(version_one_ledger(3))); },
            nullptr,
            [](const fs::path& main, const json& ledger) {
                // Built a second time for comparison, which relies on the fixture giving the same
                // ledger for the same count.
                const json old = version_one_ledger(3);
                const json on_disk = json::parse(read_text_file(main));
                // Equality with the file shows that the migrated ledger was saved during the load,
                // not just returned.
                EXPECT_EQ(on_disk, ledger);
                EXPECT_EQ(on_disk["schema"], kEvidenceLedgerSchema);
                EXPECT_EQ(on_disk["storage_version"], 2);
                EXPECT_EQ(
                    on_disk["migration_history"],
                    json::array({{{"from_schema", kEvidenceLedgerV1Schema},
                                  {"to_schema", kEvidenceLedgerSchema},
                                  {"method", "lossless_chain_preserving_resign"},
                                  {"entries_preserved", 3},
                                  {"previous_document_sha256", old["integrity"]["digest"]}}}));
                EXPECT_EQ(on_disk["entries"], old["entries"]);
                EXPECT_EQ(on_disk["verification"], old["verification"]);
                EXPECT_EQ(on_disk["from_an_older_build"], true);
            }},
        FileCase{"version_one_broken_chain",
                 [](const fs::path& main) {
                     json old = version_one_ledger(3);
                     // Neither the entry nor the ledger is resealed, yet the chain message is
                     // expected: the link is examined before the digests that no longer fit. The
                     // refusal also shows that a broken version 1 file is not migrated.
                     old["entries"][1]["previous_digest"] = nullptr;
                     write_text_file(main, file_text(old));
                 },
                 "Chaine Evidence Ledger rompue."},
        FileCase{"backup_only",
                 [](const fs::path& main) {
                     write_text_file(bak(main), file_text(ledger_with_entries(1)));
                 },
                 nullptr,
                 [](const fs::path& main, const json& ledger) {
                     // The backup was moved, not copied, and the main file now holds the ledger
                     // that was returned.
                     EXPECT_FALSE(fs::exists(bak(main)));
                     EXPECT_EQ(json::parse(read_text_file(main)), ledger);
                     EXPECT_EQ(ledger["entries"].size(), 1u);
                 }},
        FileCase{"backup_only_corrupt",
                 [](const fs::path& main) { write_text_file(bak(main), "{\"schema\":"); },
                 "Evidence Ledger local corrompu: "},
        FileCase{"corrupt_main_with_good_backup",
                 [](const fs::path& main) {
                     // The good backup must not hide the corrupt main file. Falling back to it
                     // would silently drop whatever the main file held.
                     write_text_file(main, "{not json");
                     write_text_file(bak(main), file_text(ledger_with_entries(1)));
                 },
                 "Evidence Ledger local corrompu: "},
        FileCase{"duplicate_key",
                 [](const fs::path& main) {
                     // Many JSON parsers keep one of two equal keys and go on. The strict parser
                     // refuses the text, so no choice between the two schemas is ever made.
                     write_text_file(main,
                                     R"({"schema":"kelvanor.evidence_ledger.v2","schema":"x"})");
                 },
                 "Evidence Ledger local corrompu: "},
        FileCase{"exactly_at_cap",
                 [](const fs::path& main) {
                     // The limit itself is still accepted, and the size check afterwards shows
                     // that the load did not rewrite the file.
                     write_text_file(main, ledger_text_of_size(kMaxEvidenceLedgerBytes));
                 },
                 nullptr,
                 [](const fs::path& main, const json&) {
                     EXPECT_EQ(fs::file_size(main), kMaxEvidenceLedgerBytes);
                 }},
        FileCase{"one_byte_over_cap",
                 [](const fs::path& main) {
                     // The ledger is valid and sealed, so its one extra byte is the only reason to
                     // refuse it.
                     write_text_file(main, ledger_text_of_size(kMaxEvidenceLedgerBytes + 1));
                 },
                 "Evidence Ledger local trop volumineux."},
        FileCase{"unknown_schema",
                 [](const fs::path& main) {
                     // The object has no other members, yet the message is about the version: the
                     // schema name is judged before the rest of the contract.
                     write_text_file(main, R"({"schema":"kelvanor.evidence_ledger.v3"})");
                 },
                 "Version Evidence Ledger non prise en charge (kelvanor.evidence_ledger.v3). Le "
                 "fichier local est conserve sans modification."},
        FileCase{"schema_not_a_string",
                 [](const fs::path& main) { write_text_file(main, R"({"schema":2})"); },
                 "Version Evidence Ledger absente. Le fichier local est conserve sans "
                 "modification."},
        FileCase{"tampered_current",
                 [](const fs::path& main) {
                     json ledger = ledger_with_entries(2);
                     // The entry keeps its old digest, which no longer fits its content.
                     ledger["entries"][0]["recorded_at_ms"] = 1;
                     write_text_file(main, file_text(ledger));
                 },
                 "Empreinte d'entree incoherente."},
        // The ledger's own digest is checked through the digest a read keeps
        // open for the appends after it: a member on either side of the
        // entries, changed without a new seal, fails as in a whole check.
        FileCase{"ledger_member_before_entries_changed",
                 [](const fs::path& main) {
                     // Keys are kept in sorted order, so created_at_ms is hashed before entries,
                     // and updated_at_ms in the next case after it.
                     json ledger = ledger_with_entries(2);
                     ledger["created_at_ms"] = 2;
                     write_text_file(main, file_text(ledger));
                 },
                 "Empreinte du Ledger incoherente."},
        FileCase{"ledger_member_after_entries_changed",
                 [](const fs::path& main) {
                     json ledger = ledger_with_entries(2);
                     ledger["updated_at_ms"] = 1;
                     write_text_file(main, file_text(ledger));
                 },
                 "Empreinte du Ledger incoherente."},
        FileCase{"leftover_temporary_only",
                 [](const fs::path& main) { write_text_file(tmp(main), "half written"); }, nullptr,
                 [](const fs::path& main, const json& ledger) {
                     // A load never looks at the temporary file, so half written text there can't
                     // become the ledger.
                     EXPECT_FALSE(fs::exists(main));
                     EXPECT_TRUE(ledger["entries"].empty());
                 }},
        FileCase{"main_is_unreadable",
                 [](const fs::path& main) {
                     // A folder in its place fails for root too.
                     fs::create_directories(main / "inside");
                     // The path exists but can't be read as a file. That is an error, not an
                     // absence, so the good backup must stay unused.
                     write_text_file(bak(main), file_text(ledger_with_entries(1)));
                 },
                 "Impossible de lire Evidence Ledger: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EvidenceLedgerSave, WritesSortedTwoSpaceTextAndNoCompanions) {
    test::TempAppDir temp;
    auto path = evidence_ledger_path(AppHandle{temp.app_data(), nullptr, nullptr});
    ASSERT_TRUE(path.has_value());
    // A leftover from an interrupted write must not block the next save, and must be gone after
    // it.
    write_text_file(tmp(*path), "stale");
    const json ledger = ledger_with_entries(2);
    ASSERT_TRUE(save_evidence_ledger(*path, ledger).has_value());
    // The first save creates the file and the second replaces an existing one, which is where a
    // backup could be left behind.
    ASSERT_TRUE(save_evidence_ledger(*path, ledger).has_value());

    const std::string text = read_text_file(*path);
    EXPECT_EQ(text, ledger.dump(2));
    EXPECT_TRUE(
        text.starts_with("{\n  \"contract_version\": \"2026-07-28\",\n  \"created_at_ms\""));
    // The text ends at the closing brace, with no newline after it.
    EXPECT_EQ(text.back(), '}');
    EXPECT_FALSE(fs::exists(tmp(*path)));
    EXPECT_FALSE(fs::exists(bak(*path)));
}

TEST(EvidenceLedgerSave, RefusesBeforeTouchingTheFile) {
    test::TempAppDir temp;
    auto path = evidence_ledger_path(AppHandle{temp.app_data(), nullptr, nullptr});
    ASSERT_TRUE(path.has_value());

    json broken = ledger_with_entries(1);
    // The number 2 becomes text. No new seal is needed, as the expected message is the contract
    // one and not a digest one.
    broken["storage_version"] = "2";
    EXPECT_EQ(save_evidence_ledger(*path, broken).error(), "Contrat Evidence Ledger invalide.");
    EXPECT_FALSE(fs::exists(*path));

    const json kept = ledger_with_entries(1);
    ASSERT_TRUE(save_evidence_ledger(*path, kept).has_value());
    json large = kept;
    // The padding alone is as long as the limit, so the rest of the ledger takes the text over it.
    // Resealing lets the contract check pass and leaves size as the only cause.
    large["padding"] = std::string(kMaxEvidenceLedgerBytes, 'p');
    test::reseal(large);
    EXPECT_EQ(save_evidence_ledger(*path, large).error(), "Evidence Ledger local trop volumineux.");
    // The earlier save is still there in full: the size is tested before the file is touched.
    EXPECT_EQ(json::parse(read_text_file(*path)), kept);
}

TEST(EvidenceLedgerReset, RemovesBackupMainAndTemporary) {
    test::TempAppDir temp;
    auto path = evidence_ledger_path(AppHandle{temp.app_data(), nullptr, nullptr});
    ASSERT_TRUE(path.has_value());
    // The content is not a ledger at all. A reset doesn't read the files, so it also works on a
    // corrupt ledger.
    for (const fs::path& file : {*path, bak(*path), tmp(*path)})
        write_text_file(file, "x");
    ASSERT_TRUE(reset_evidence_ledger_files(*path).has_value());
    for (const fs::path& file : {*path, bak(*path), tmp(*path)})
        EXPECT_FALSE(fs::exists(file)) << file;

    // A folder where the backup should be cannot be removed as a file: the
    // backup goes first, so the reset stops with the whole ledger in place.
    write_text_file(*path, "x");
    // The inner folder keeps this one from being empty, since a plain remove can delete an empty
    // folder.
    fs::create_directories(bak(*path) / "inside");
    write_text_file(tmp(*path), "x");
    auto reset = reset_evidence_ledger_files(*path);
    ASSERT_FALSE(reset.has_value());
    EXPECT_TRUE(reset.error().starts_with("Reinitialisation Evidence Ledger impossible: "));
    EXPECT_TRUE(fs::exists(*path));
    EXPECT_TRUE(fs::exists(tmp(*path)));
}

TEST(EvidenceLedgerPath, UnusableFolderIsReported) {
    test::TempAppDir temp;
    // A regular file stands where a parent folder is needed, so creating the data folder fails
    // whatever rights the test runs with.
    write_text_file(temp.root() / "file", "x");
    auto path = evidence_ledger_path(AppHandle{temp.root() / "file" / "data", nullptr, nullptr});
    ASSERT_FALSE(path.has_value());
    EXPECT_TRUE(path.error().starts_with("Impossible de creer le dossier app data: "));
    // An empty data folder is refused before any attempt to create one, hence the different
    // message.
    EXPECT_TRUE(
        evidence_ledger_path(AppHandle{}).error().starts_with("Dossier app data indisponible: "));
}

} // namespace
} // namespace kelvanor
