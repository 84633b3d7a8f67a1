/*
 * Exercises the registry's load, check, write and lookup functions, partly on real files in a
 * temporary folder and partly on documents altered in memory. The file tests put exact bytes on
 * disk, call a load or a write, then compare both the result and the files left behind. The table
 * tests change a valid document, have it sealed again and compare the error text, so each expected
 * text also pins which check answers. The clock is passed in as kNow or an offset from it, which
 * lets stored times be compared exactly.
 */
#include "commons/commons_registry.hpp"

#include "commons/commons_fixtures_test.hpp"
#include "support/temp_app_dir.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::kNow;

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder. The tests go through the functions that take a path, so no application handle is needed.
class CommonsRegistryFiles : public ::testing::Test {
  protected:
    fs::path path() const { return temp_.root() / "commons" / "registry-v1.json"; }
    fs::path backup() const { return temp_.root() / "commons" / "registry-v1.json.bak"; }
    void put(const fs::path& file, const std::string& text) const {
        test::write_text_file(file, text);
    }
    // Tests write this exact text and later compare the file with it byte for byte, which shows
    // whether a file was left alone or restored unchanged.
    std::string text(const json& registry) const { return registry.dump(2); }
    std::string on_disk(const fs::path& file) const { return test::read_text_file(file); }
    test::TempAppDir temp_;
};

TEST_F(CommonsRegistryFiles, FirstLoadCreatesAndStoresAFreshPseudonym) {
    const json registry = load_commons_registry(path(), kNow).value();
    EXPECT_TRUE(validate_commons_registry(registry));
    const json& pseudonym = registry["pseudonym"];
    EXPECT_TRUE(is_commons_pseudonym(pseudonym["value"].get<std::string>()));
    EXPECT_EQ(pseudonym["issued_at_ms"], kNow);
    EXPECT_EQ(pseudonym["expires_at_ms"], kNow + kPseudonymLifetimeMs);
    EXPECT_EQ(registry["exports"], json::array());
    // Parsing the file before comparing makes the test independent of its indentation. It also
    // throws on an empty file, so back() on the next line has a character to look at.
    EXPECT_EQ(json::parse(on_disk(path())), registry);
    EXPECT_NE(on_disk(path()).back(), '\n');
    // A first write has no earlier file to keep, so neither helper file may remain beside the
    // registry.
    for (const char* helper : {".tmp", ".bak"})
        EXPECT_FALSE(fs::exists(path().string() + helper)) << helper;
}

// The stages depend on each other's leftovers: a backup is consulted only while the main file is
// missing, and a successful restore uses the backup up.
TEST_F(CommonsRegistryFiles, BackupIsCheckedBeforeItIsRestored) {
    const json good = test::commons_registry();
    put(backup(), text(good));
    EXPECT_EQ(load_commons_registry(path(), kNow).value(), good); // not expired: not rewritten
    EXPECT_EQ(on_disk(path()), text(good));
    EXPECT_FALSE(fs::exists(backup()));

    // The first stage restored the main file; unless it is removed again, the load would read that
    // one and ignore the bad backup.
    fs::remove(path());
    put(backup(), "{not json");
    EXPECT_EQ(load_commons_registry(path(), kNow).error(),
              "Sauvegarde Benchmark Commons illisible.");
    EXPECT_EQ(on_disk(backup()), "{not json");
    // A broken backup must not lead to a new registry: creating one here would hide the stored
    // exports behind an empty list and a new pseudonym.
    EXPECT_FALSE(fs::exists(path()));

    json tampered = good;
    // The change is made without sealing again, so the digest no longer fits. The expected text is
    // the digest error and not the one about the list's type, which shows that the seal is checked
    // first.
    tampered["exports"] = json::object();
    put(backup(), text(tampered));
    EXPECT_EQ(load_commons_registry(path(), kNow).error(),
              "Empreinte du registre local incoherente.");
    EXPECT_TRUE(fs::exists(backup()));

    // A main file that exists is never replaced by the backup, even broken.
    put(backup(), text(good));
    put(path(), "[");
    EXPECT_EQ(load_commons_registry(path(), kNow).error(), "Registre Benchmark Commons illisible.");
    EXPECT_EQ(on_disk(backup()), text(good));
    EXPECT_EQ(on_disk(path()), "[");
}

TEST_F(CommonsRegistryFiles, SizeCapIsExactBothWays) {
    std::string padded = text(test::commons_registry());
    // Trailing blanks are legal JSON whitespace, so the padded text still parses to the same
    // sealed document. At 2,097,152 bytes it loads; the one extra blank below makes 2,097,153 and
    // is refused.
    padded.resize(kCommonsRegistryMaxBytes, ' ');
    put(path(), padded);
    EXPECT_TRUE(load_commons_registry(path(), kNow).has_value());
    put(path(), padded + " ");
    EXPECT_EQ(load_commons_registry(path(), kNow).error(),
              "Registre Benchmark Commons trop volumineux.");
    // With the main file gone the load turns to the backup, which has the same cap but its own
    // error text.
    fs::remove(path());
    put(backup(), padded + " ");
    EXPECT_EQ(load_commons_registry(path(), kNow).error(),
              "Sauvegarde Benchmark Commons trop volumineuse.");
}

TEST_F(CommonsRegistryFiles, PseudonymIsRenewedFromItsExpiryOn) {
    // kNow is the expiry here, and it is exclusive: a read at kNow - 1 keeps the pseudonym, a load
    // at kNow already replaces it.
    const json registry = test::commons_registry(json::array(), kNow);
    put(path(), text(registry));
    // The read is called directly because load_commons_registry does not hand must_write back to
    // its caller.
    const auto still_valid = read_commons_registry(path(), kNow - 1).value();
    EXPECT_FALSE(still_valid.must_write);
    EXPECT_EQ(still_valid.registry, registry);

    const json renewed = load_commons_registry(path(), kNow).value();
    EXPECT_NE(renewed["pseudonym"]["value"], registry["pseudonym"]["value"]);
    EXPECT_EQ(renewed["pseudonym"]["issued_at_ms"], kNow);
    // The renewed pseudonym has to reach the disk during the same load. It is random, so an
    // unsaved one would be different again at the next load.
    EXPECT_EQ(json::parse(on_disk(path())), renewed);
}

TEST_F(CommonsRegistryFiles, FaultsOfTheFileAreErrorsAndTouchNothing) {
    // A folder where the file should be cannot be read; root ignores modes.
    fs::create_directories(path());
    EXPECT_EQ(load_commons_registry(path(), kNow).error(),
              "Lecture du registre Benchmark Commons impossible.");
    EXPECT_TRUE(fs::is_directory(path()));
    fs::remove(path());

    json changed = test::commons_registry(
        json::array({test::commons_export_entry(test::commons_contribution().document)}));
    // The edit sits deep inside a stored contribution and comes after sealing, which shows that
    // the registry's digest covers nested content and not just the top-level members.
    changed["exports"][0]["contribution"]["observation"]["metrics"]["eval_count"] = 81;
    put(path(), text(changed));
    EXPECT_EQ(load_commons_registry(path(), kNow).error(),
              "Empreinte du registre local incoherente.");

    // A write that cannot put its temporary file down leaves the old file.
    const json good = test::commons_registry();
    put(path(), text(good));
    // A folder that holds another folder cannot be opened as a file, and a plain remove cannot
    // clear it either, so the temporary file's place stays blocked.
    fs::create_directories(path().string() + ".tmp/blocker");
    // The write stamps and seals the document it is given, even when it fails later. Working on a
    // copy keeps `good` equal to the text on disk for the last comparison.
    json next = good;
    EXPECT_EQ(write_commons_registry(path(), next, kNow + 5).error(),
              "Ecriture temporaire Benchmark Commons impossible.");
    EXPECT_EQ(on_disk(path()), text(good));
}

// One change to an export entry, resealed into a registry, and the check's text.
struct EntryCase {
    const char* name;
    // Receives the entry by reference and may edit one member or replace the entry altogether, as
    // the submitted and revoked rows do.
    std::function<void(json&)> change;
    // An empty text means that the check must accept the entry.
    std::string expected;
};

TEST(CommonsRegistryCheck, EntryTable) {
    const json active = test::commons_export_entry(test::commons_contribution().document);
    // A consistent submitted entry for the server rows to start from: the receipt and the entry
    // both carry kNow + 10.
    const json submitted = [&] {
        json e = active;
        e["server_submission_receipt"] = test::server_submission_receipt(e, kNow + 10);
        e["server_submitted_at_ms"] = kNow + 10;
        return e;
    }();
    const EntryCase cases[] = {
        {"active", [](json&) {}, ""},
        {"revoked", [](json& e) { e = test::revoked_entry(e); }, ""},
        {"destination with blanks and matching receipt",
         [](json& e) {
             // The receipt has to be rebuilt along with the destination. Blanks around "app_data"
             // are tolerated when the destination is judged, but the receipt is compared with the
             // text as stored, so the next row, which keeps the old receipt, counts as detached.
             e["destination"] = " app_data ";
             e["export_receipt"] =
                 build_commons_receipt({"export", e["contribution_id"], e["observation_sha256"],
                                        e["document_sha256"], " app_data ", e["filename"], kNow,
                                        false})
                     .value();
         },
         ""},
        {"destination with blanks, receipt without",
         [](json& e) { e["destination"] = " app_data "; },
         "Recu Benchmark Commons detache de son export."},
        {"destination elsewhere", [](json& e) { e["destination"] = "desktop"; },
         "Destination Benchmark Commons non autorisee."},
        {"id of 26", [](json& e) { e["contribution_id"] = "bc-" + std::string(23, 'a'); },
         "Identifiant d'export Benchmark Commons invalide."},
        {"file name", [](json& e) { e["filename"] = "x.json"; },
         "Metadonnees d'export Benchmark Commons invalides."},
        {"export time as float", [](json& e) { e["exported_at_ms"] = 1.0; },
         "Metadonnees d'export Benchmark Commons invalides."},
        {"contribution missing", [](json& e) { e.erase("contribution"); },
         "Contribution absente du registre Benchmark Commons."},
        {"other document digest", [](json& e) { e["document_sha256"] = std::string(64, 'f'); },
         "Contribution detachee de son enregistrement local."},
        {"export receipt missing", [](json& e) { e.erase("export_receipt"); },
         "Recu d'export Benchmark Commons absent."},
        {"active marked deleted", [](json& e) { e["file_deleted"] = true; },
         "Un export actif ne peut pas etre marque supprime."},
        {"server revocation time alone", [](json& e) { e["server_revoked_at_ms"] = kNow; },
         "Etat serveur Benchmark Commons incomplet."},
        {"submitted", [&](json& e) { e = submitted; }, ""},
        {"submitted at one ms off",
         [&](json& e) {
             e = submitted;
             // The receipt still says kNow + 10, so a difference of one millisecond is enough to
             // refuse the entry; there is no tolerance.
             e["server_submitted_at_ms"] = kNow + 11;
         },
         "Date de soumission serveur incoherente."},
        {"server revoked time without its receipt",
         [&](json& e) {
             e = submitted;
             e["server_revoked_at_ms"] = kNow + 20;
         },
         "Revocation serveur sans recu."},
        {"revoked locally while submitted", [&](json& e) { e = test::revoked_entry(submitted); },
         "Un export soumis au serveur doit etre revoque a distance avant retrait local."},
        {"revoked locally after the server",
         [&](json& e) {
             e = submitted;
             // The server's receipt and time go in before the local revocation. The row above
             // revokes a submitted entry without them and is refused, so this pair shows what
             // lifts that refusal.
             e["server_revocation_receipt"] = test::server_revocation_receipt(e, kNow + 20);
             e["server_revoked_at_ms"] = kNow + 20;
             e = test::revoked_entry(e);
         },
         ""},
        {"revocation receipt missing",
         [](json& e) {
             e = test::revoked_entry(e);
             // Revoking first makes the entry one that needs a revocation receipt; erasing it
             // afterwards leaves the other revocation members in place, so only the missing
             // receipt is reported.
             e.erase("revocation_receipt");
         },
         "Recu de revocation Benchmark Commons absent."},
        {"revocation file name",
         [](json& e) {
             e = test::revoked_entry(e);
             e["revocation_filename"] = "r.json";
         },
         "Metadonnees de revocation Benchmark Commons invalides."},
    };
    for (const auto& c : cases) {
        // Each row starts from its own copy, so a change cannot leak into the next row.
        json entry = active;
        c.change(entry);
        // The registry is built around the entry after the change, so its seal fits and the answer
        // comes from the entry's own check.
        const auto checked =
            validate_commons_registry(test::commons_registry(json::array({entry})));
        // A passing check is turned into an empty text, so error() is read only when there is one,
        // and an unexpected pass shows up as a mismatch.
        EXPECT_EQ(checked ? std::string() : checked.error(), c.expected) << c.name;
    }
}

TEST(CommonsRegistryCheck, DocumentRules) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string expected;
    };
    // The pseudonym rows separate three faults. An erased member is reported as absent; the string
    // "anon" is present but has no times, so the issue date is what is missing; and -1 is no whole
    // count, so the expiry reads as absent. An issue time equal to the expiry is refused, so it
    // must come strictly before. Hex digits of the pseudonym may be upper-case.
    const Case cases[] = {
        {"valid", [](json&) {}, ""},
        {"upper-case pseudonym",
         [](json& r) { r["pseudonym"]["value"] = "anon-" + std::string(24, 'F'); }, ""},
        {"rotation 31", [](json& r) { r["pseudonym"]["rotation_days"] = 31; },
         "Registre Benchmark Commons invalide."},
        {"issued at expiry",
         [](json& r) { r["pseudonym"]["issued_at_ms"] = r["pseudonym"]["expires_at_ms"]; },
         "Registre Benchmark Commons invalide."},
        {"no pseudonym", [](json& r) { r.erase("pseudonym"); },
         "Pseudonyme Benchmark Commons absent."},
        {"pseudonym not an object", [](json& r) { r["pseudonym"] = "anon"; },
         "Date du pseudonyme Benchmark Commons absente."},
        {"expiry negative", [](json& r) { r["pseudonym"]["expires_at_ms"] = -1; },
         "Expiration du pseudonyme Benchmark Commons absente."},
        {"exports not a list", [](json& r) { r["exports"] = nullptr; },
         "Exports Benchmark Commons invalides."},
        {"revocations not a list", [](json& r) { r.erase("revocations"); },
         "Revocations Benchmark Commons invalides."},
    };
    for (const auto& c : cases) {
        json registry = test::commons_registry();
        c.change(registry);
        // Every change makes the old digest stale, so the document is sealed again; otherwise the
        // rows would stop at the digest error before reaching their own rule. ASSERT leaves the
        // whole test, so later rows do not run if sealing fails.
        ASSERT_TRUE(seal_commons_document(registry).has_value()) << c.name;
        const auto checked = validate_commons_registry(registry);
        EXPECT_EQ(checked ? std::string() : checked.error(), c.expected) << c.name;
    }
}

TEST_F(CommonsRegistryFiles, CapNeverDropsAnActiveExportOrAServerReceipt) {
    json exports = json::array();
    // Each entry gets its own time, from kNow - 1000 down to kNow - 1199, so the 200 contributions
    // differ. The extra one at kNow - 5000 lies outside that range.
    for (std::uint64_t i = 0; i < kCommonsRegistryMaxExports; ++i)
        exports.push_back(test::commons_export_entry(
            test::commons_contribution(test::kPseudonym, kNow - 1000 - i).document));
    const json extra = test::commons_export_entry(
        test::commons_contribution(test::kPseudonym, kNow - 5000).document);

    json full = test::commons_registry(exports);
    // Pushed in after the registry was built, because the write seals the document itself. This
    // makes 201 entries, all active, so nothing may be dropped and the write must fail before it
    // creates a file.
    full["exports"].push_back(extra);
    EXPECT_EQ(write_commons_registry(path(), full, kNow).error(),
              "Registre Benchmark Commons plein: retire d'abord un ancien export.");
    EXPECT_FALSE(fs::exists(path()));

    // The oldest entry revoked here goes first; one sent to the service stays.
    exports[0] = test::revoked_entry(exports[0]);
    // Entry 0 is revoked and stands first in the list, so without these server receipts it would
    // be the first to go.
    exports[0]["server_submission_receipt"] = test::server_submission_receipt(exports[0]);
    exports[0]["server_revocation_receipt"] = test::server_revocation_receipt(exports[0]);
    exports[0]["server_submitted_at_ms"] = kNow;
    exports[0]["server_revoked_at_ms"] = kNow;
    exports[7] = test::revoked_entry(exports[7]);
    // Entries 7 and 9 can both be dropped, but 201 entries need only one removal to fit 200, so 9
    // has to survive.
    exports[9] = test::revoked_entry(exports[9]);
    json room = test::commons_registry(exports);
    room["exports"].push_back(extra);
    ASSERT_TRUE(write_commons_registry(path(), room, kNow));
    // The write trims the document passed to it, so the result is visible in `room`. With old
    // entry 7 gone, old 8 moves to index 7, old 9 to index 8, and the extra one ends at index 199.
    EXPECT_EQ(room["exports"].size(), kCommonsRegistryMaxExports);
    EXPECT_EQ(room["exports"][0], exports[0]);
    EXPECT_EQ(room["exports"][7], exports[8]);
    EXPECT_EQ(room["exports"][8], exports[9]);
    EXPECT_EQ(room["exports"].back(), extra);
}

TEST(CommonsRegistryLookups, NewestMatchWins) {
    const json older =
        test::revoked_entry(test::commons_export_entry(test::commons_contribution().document));
    const json newer = test::commons_export_entry(
        test::commons_contribution("anon-" + std::string(24, 'b')).document);
    const json registry = test::commons_registry(json::array({older, newer}));
    const std::string observation = newer["observation_sha256"];
    // The pair gives index 1, the entry that is not revoked; the revoked one alone gives no match.
    EXPECT_EQ(find_active_commons_export(registry, observation), 1u);
    EXPECT_EQ(find_active_commons_export(test::commons_registry(json::array({older})), observation),
              std::nullopt);
    // Looking up by id and digest also finds a revoked entry, here at index 0.
    EXPECT_EQ(require_commons_export(registry, older["contribution_id"].get<std::string>(),
                                     older["document_sha256"].get<std::string>())
                  .value(),
              0u);
    // Both values exist in the registry, but in different entries. Id and digest must match within
    // the same entry, so this mix finds nothing.
    EXPECT_EQ(require_commons_export(registry, older["contribution_id"].get<std::string>(),
                                     newer["document_sha256"].get<std::string>())
                  .error(),
              "Contribution locale Benchmark Commons introuvable.");
}

} // namespace
} // namespace kelvanor
