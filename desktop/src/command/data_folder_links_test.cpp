// A link planted in the application-data folder, at the name of any store,
// must never lead a write out of the folder: each store refuses it with its
// own text, or replaces the link itself, and what the link points at stays
// as it was.
#include "account/local_snapshots.hpp"
#include "account/obsidian_vault.hpp"
#include "commons/commons_export.hpp"
#include "commons/commons_registry.hpp"
#include "core/sha256.hpp"
#include "history/history_archive.hpp"
#include "history/history_fixtures_test.hpp"
#include "lane/lane_export.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// One row of the test: a name in the data folder where the link is planted, and the call that
// would otherwise write there. The stores differ in arguments and answer type, so each call is
// wrapped in a lambda of one signature.
struct LinkCase {
    const char* name;
    const char* planted; // under the data folder
    bool folder;         // the link points at a folder (else at a file)
    std::function<Result<void>(const AppHandle&)> write;
    const char* refusal; // the store's text starts so; empty when the link may be replaced
};

// Fits each store's answer to `Result<void>`: a success drops its value, a failure keeps its error
// text unchanged, because the test compares how that text starts.
Result<void> done(const auto& answer) {
    if (!answer)
        return fail(answer.error());
    return {};
}

TEST(DataFolderLinks, NoStoreWritesThroughALinkPlantedAtItsName) {
    const std::string report = "# Rapport\n";
    const LinkCase cases[] = {
        {"history archive", "velmora-benchmark-history-v1.jsonl", false,
         [](const AppHandle& app) {
             const auto entry = *VelmoraBenchmarkHistoryEntry::from_value(
                 test::history_entry_json("bench-aaaaaaaa"));
             HistoryArchiveLock archive;
             return done(import_velmora_benchmark_history(app, archive, {entry}));
         },
         "Impossible de lire l'historique: "},
        {"obsidian vaults", "obsidian-vaults", true,
         [](const AppHandle& app) {
             VaultInput input;
             input.scan.name = "PC";
             return done(export_obsidian_vault(app.data_dir, input, "https://example.invalid", 7));
         },
         "Impossible de creer le dossier vaults: "},
        {"commons registry folder", "benchmark-commons", true,
         [](const AppHandle& app) { return done(open_commons_registry(app)); },
         "Creation du dossier Benchmark Commons impossible."},
        {"commons exports folder", "benchmark-commons/exports", true,
         [](const AppHandle& app) { return done(commons_export_folder(app, "app_data")); },
         "Creation du dossier export Benchmark Commons impossible."},
        {"lane exports folder", "action-exports", true,
         [&](const AppHandle& app) {
             // `report` is captured by reference and outlives the table. The digest is taken from
             // the same text that is passed.
             return done(
                 export_frozen_report(app, "rapport-1.md", "app_data", report, sha256_hex(report)));
         },
         "Creation du dossier export impossible."},
        {"snapshots", "snapshots.json", false,
         [](const AppHandle& app) {
             return done(save_local_snapshot(app.data_dir, MachineScan{}, nullptr, nullptr,
                                             [] { return std::uint64_t{5}; }));
         },
         "Impossible de lire l'historique local: "},
        {"snapshots cleared", "snapshots.json", false,
         [](const AppHandle& app) { return done(clear_local_snapshots(app.data_dir)); }, ""},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new folder: two rows plant a link at `snapshots.json`, and
        // `create_symlink` throws when the name is already taken.
        test::TempAppDir temp;
        const AppHandle app{temp.app_data(), nullptr, nullptr};
        const fs::path outside = temp.root() / "outside";
        const fs::path outside_file = temp.root() / "outside.txt";
        fs::create_directories(outside);
        test::write_text_file(outside_file, "kept");
        const fs::path planted = temp.app_data() / c.planted;
        // Only the last part of the name becomes a link. For `benchmark-commons/exports` this
        // first makes a real `benchmark-commons` folder; for a one-part name the parent is the
        // data folder itself.
        fs::create_directories(planted.parent_path());
        // The target exists before the link is made, so a write that followed the link would land
        // in it and show in the last two checks.
        fs::create_symlink(c.folder ? outside : outside_file, planted);

        const auto written = c.write(app);
        // The row with an empty refusal may either fail or succeed; only a success must leave no
        // link behind.
        if (*c.refusal) {
            ASSERT_FALSE(written);
            EXPECT_TRUE(written.error().starts_with(c.refusal)) << written.error();
            EXPECT_EQ(written.error().find(temp.root().string()), std::string::npos)
                << "no path in the text";
        } else if (written) {
            // `is_symlink` looks at the name itself without following it, and is also false when
            // nothing is left there, so removing the link passes as well as replacing it.
            EXPECT_FALSE(fs::is_symlink(planted)) << "the link itself was replaced";
        }
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_EQ(test::read_text_file(outside_file), "kept");
    }
}

} // namespace
} // namespace kelvanor
