/*
 * Exercises the export against real folders under a temporary root, with XDG_DOWNLOAD_DIR pointed
 * at a Downloads folder inside it. The fixture's helper supplies a matching digest unless a case
 * passes its own, so each case varies only what it is about. Results are judged both by the answer
 * and by what is then on disk, including which names a folder holds. The last case also takes a
 * file lock to play a writer that is still at work.
 */
#include "lane/lane_export.hpp"

#include "core/sha256.hpp"
#include "core/unicode_text.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// French with accents: 30 characters, 36 bytes.
const std::string kReport = "# Prêt\n\nÉté: mémoire évaluée.\n";

// A temporary data folder and a Downloads folder the export may use.
class LaneExport : public ::testing::Test {
  protected:
    // The variable belongs to the whole process, so its earlier value is kept before it is
    // replaced. The folder is created here because the export refuses a Downloads folder that does
    // not exist.
    void SetUp() override {
        const char* old = std::getenv("XDG_DOWNLOAD_DIR");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        fs::create_directories(downloads());
        ::setenv("XDG_DOWNLOAD_DIR", downloads().c_str(), 1);
    }
    // A variable that was unset is unset again rather than left as an empty string, which later
    // code could read differently.
    void TearDown() override {
        if (saved_)
            ::setenv("XDG_DOWNLOAD_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_DOWNLOAD_DIR");
    }
    fs::path downloads() const { return folder.root() / "Telechargements"; }
    AppHandle app() const { return AppHandle{folder.app_data(), nullptr, nullptr}; }
    // An empty digest means "compute the right one"; any other value is passed on as it is, which
    // is how the mismatch cases are made.
    Result<json> write(std::string_view destination, const std::string& content = kReport,
                       std::string digest = {}) {
        return export_frozen_report(app(), "rapport-ia.md", destination, content,
                                    digest.empty() ? sha256_hex(content) : digest);
    }
    static std::vector<std::string> names_in(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        // directory_iterator promises no order, so the names are sorted to make comparison with a
        // fixed list stable.
        std::ranges::sort(names);
        return names;
    }

    test::TempAppDir folder;
    // Holds nullopt when the variable was not set before the test.
    std::optional<std::string> saved_;
};

TEST_F(LaneExport, WritesANewFileInEachDestinationAndNamesNoPath) {
    auto written = write("downloads");
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, (json{{"success", true},
                              {"format", "markdown"},
                              {"filename", "rapport-ia.md"},
                              {"destination", "downloads"},
                              {"content_sha256", sha256_hex(kReport)},
                              {"bytes_written", 36}}));
    // Six accented letters take two bytes each in UTF-8, so 30 characters make the 36 bytes
    // expected above. A count of characters in bytes_written would show up here.
    EXPECT_EQ(count_scalars(kReport), 30u);
    EXPECT_EQ(test::read_text_file(downloads() / "Kelvanor" / "rapport-ia.md"), kReport);
    // Nothing but the subfolder may appear in Downloads itself, so a temporary dropped beside it
    // would fail this.
    EXPECT_EQ(names_in(downloads()), std::vector<std::string>{"Kelvanor"});

    written = write("app_data");
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ((*written)["destination"], "app_data");
    EXPECT_EQ(test::read_text_file(folder.app_data() / "action-exports" / "rapport-ia.md"),
              kReport);
    // The whole answer is searched as text for the temporary root, so a path leaking into any
    // member would be found.
    EXPECT_EQ(written->dump().find(folder.root().string()), std::string::npos);
}

TEST_F(LaneExport, NeverReplacesAFileAFolderOrALinkAndLeavesNoTemporary) {
    const fs::path target_dir = downloads() / "Kelvanor";
    fs::create_directories(target_dir);
    const fs::path elsewhere = folder.root() / "elsewhere.txt";
    test::write_text_file(elsewhere, "cible du lien");
    struct Row {
        std::string name;
        std::function<void(const fs::path&)> plant;
    };
    // The dangling link is the telling row: a check that followed links would find nothing at its
    // target and take the name for free.
    const std::vector<Row> rows = {
        {"file", [](const fs::path& p) { test::write_text_file(p, "ancien rapport"); }},
        {"link", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }},
        {"dangling link", [&](const fs::path& p) { fs::create_symlink(folder.root() / "x", p); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const auto& row : rows) {
        const fs::path target = target_dir / "rapport-ia.md";
        // Clears what the previous row planted. For a link, remove_all deletes the link and leaves
        // its target, which the checks after the loop rely on.
        fs::remove_all(target);
        row.plant(target);
        EXPECT_EQ(write("downloads").error(), "Un export portant ce nom existe deja.") << row.name;
        // The planted entry must be the only one left, which shows that the refused export left no
        // temporary beside it.
        EXPECT_EQ(names_in(target_dir), std::vector<std::string>{"rapport-ia.md"}) << row.name;
    }
    // Writing through either link would have changed this text or created the missing target "x".
    EXPECT_EQ(test::read_text_file(elsewhere), "cible du lien");
    EXPECT_FALSE(fs::exists(folder.root() / "x"));
}

TEST_F(LaneExport, RefusalsBeforeAnyFolderIsMade) {
    EXPECT_EQ(write("downloads", kReport, sha256_hex("autre")).error(),
              "Le rapport fige ne correspond plus au plan approuve.");
    // One changed character is enough: the digests are compared as plain text, with no change of
    // case.
    EXPECT_EQ(
        write("downloads", kReport, std::string(sha256_hex(kReport)).replace(0, 1, "F")).error(),
        "Le rapport fige ne correspond plus au plan approuve.");
    EXPECT_EQ(write("desktop").error(), "Destination export non autorisee.");
    // None of the three refusals above got as far as creating "Kelvanor", whether the digest or
    // the destination was wrong.
    EXPECT_TRUE(fs::is_empty(downloads()));
    EXPECT_FALSE(fs::exists(folder.app_data() / "action-exports"));

    // A default handle has an empty data_dir; the digest is right, so the refusal comes from the
    // folder step.
    EXPECT_EQ(
        export_frozen_report(AppHandle{}, "rapport-ia.md", "app_data", kReport, sha256_hex(kReport))
            .error(),
        "Dossier Kelvanor indisponible.");
    // Plain remove works only on an empty folder, which the check above has just established.
    fs::remove(downloads());
    EXPECT_EQ(write("downloads").error(), "Dossier Telechargements indisponible.");
    EXPECT_FALSE(fs::exists(downloads())) << "the user's Downloads folder is never made here";

    // A file where the subfolder should be.
    fs::create_directories(downloads());
    test::write_text_file(downloads() / "Kelvanor", "pas un dossier");
    EXPECT_EQ(write("downloads").error(), "Creation du dossier export impossible.");
}

// What an export killed midway leaves is removed by the next export and by the
// lane's start, by its exact name only: a temporary a live writer still holds,
// other names and links stay, and no link is followed.
TEST_F(LaneExport, StaleTemporariesOfAKilledExportAreRemoved) {
    const fs::path kelvanor = downloads() / "Kelvanor";
    const fs::path stale = kelvanor / ".rapport-3.md.0123456789abcdef.tmp";
    const fs::path held = kelvanor / ".rapport-4.md.fedcba9876543210.tmp";
    const fs::path linked = kelvanor / ".rapport-5.md.00112233445566aa.tmp";
    const fs::path elsewhere = folder.root() / "elsewhere.txt";
    // Each name misses the temporary form in one way: no hexadecimal part, one of 4 digits instead
    // of 16, a finished report, and no leading dot.
    const std::vector<std::string> kept = {".notes.md.tmp", ".rapport-6.md.0123.tmp",
                                           "rapport-2.md", "x.0123456789abcdef.tmp"};
    // Run before each step, since the step before it has deleted the stale file. The link is
    // removed first because create_symlink fails on a name that exists.
    const auto plant = [&] {
        fs::create_directories(kelvanor);
        test::write_text_file(stale, std::string(4096, 'r'));
        for (const auto& name : kept)
            test::write_text_file(kelvanor / name, "mine");
        test::write_text_file(elsewhere, "cible");
        fs::remove(linked);
        fs::create_symlink(elsewhere, linked);
    };
    test::write_text_file(held, "en cours");
    // flock belongs to the open file description, so another open of the same file conflicts with
    // it even inside this process. LOCK_NB makes a lock that cannot be had fail the test instead
    // of hanging it.
    const int writer = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);

    // Both ways to the cleanup are run against the same planted files. Only one step is an export,
    // because a second one would find rapport-ia.md already there and be refused.
    for (const auto& step : {std::function<void()>([&] { ASSERT_TRUE(write("downloads")); }),
                             std::function<void()>([] { remove_stale_report_temporaries(); })}) {
        plant();
        step();
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_TRUE(fs::exists(held));
        EXPECT_TRUE(fs::is_symlink(linked));
        EXPECT_EQ(test::read_text_file(elsewhere), "cible");
        for (const auto& name : kept)
            EXPECT_TRUE(fs::exists(kelvanor / name)) << name;
    }
    ::close(writer);
    // Closing the only descriptor released the lock, so the file spared twice above is now treated
    // as stale.
    remove_stale_report_temporaries();
    EXPECT_FALSE(fs::exists(held)); // its writer is gone now
}

} // namespace
} // namespace kelvanor
