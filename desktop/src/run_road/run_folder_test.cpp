#include "run_road/run_folder.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr RunFolderTexts kTexts = {
    .root_not_created = "racine: ",
    .root_unreadable = "illisible: ",
    .root_untrusted = "racine douteuse",
    .folder_not_fresh = "pas neuf",
    .folder_not_created = "creation: ",
    .fault = "panne",
    .not_removed = "reste",
};

// The run's own answer wins over a failed removal; a success is kept only
// when its folder is gone; a throw still removes the folder.
TEST(RunFolder, TheFolderGoesWhateverTheRunAnswered) {
    struct Case {
        const char* name;
        int work; // 0 answers a document, 1 fails, 2 throws
        bool removed;
        Result<json> expected;
    };
    const Case cases[] = {
        {"success removed", 0, true, json{{"ok", true}}},
        {"success kept", 0, false, fail("reste")},
        {"failure kept", 1, false, fail("le run")},
        {"failure removed", 1, true, fail("le run")},
        {"throw", 2, true, fail("panne")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int removals = 0;
        const auto answer = run_then_remove_folder(
            "run",
            [&]() -> Result<json> {
                if (c.work == 2)
                    throw std::runtime_error("x");
                if (c.work == 1)
                    return fail("le run");
                return json{{"ok", true}};
            },
            [&](const fs::path&) {
                ++removals;
                return c.removed;
            },
            kTexts);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(removals, 1);
    }
}

TEST(RunFolder, RootAndFreshFoldersNeverGoThroughALink) {
    test::TempAppDir dir;
    const auto root = check_run_root(dir.root() / "a" / "b", "runs", kTexts);
    ASSERT_TRUE(root) << root.error().text;
    EXPECT_TRUE(check_run_dir_fresh(*root / "r1", kTexts));
    EXPECT_EQ(check_run_dir_fresh(*root / "r1", kTexts).error(), "pas neuf");
    fs::create_symlink(dir.root() / "nowhere", *root / "r2");
    EXPECT_EQ(check_run_dir_fresh(*root / "r2", kTexts).error(), "pas neuf");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.root() / "nowhere")));
    fs::create_symlink(dir.root() / "nowhere", dir.root() / "runs");
    EXPECT_EQ(check_run_root(dir.root(), "runs", kTexts).error(),
              (RunFolderRefusal{RunFolderStep::root_untrusted, "racine douteuse"}));
}

// A fresh run folder is refused whatever already holds its name: a folder
// left there, a file, or a link to a real folder, which stays untouched.
TEST(RunFolder, AFreshFolderIsRefusedWhenItsNameIsTaken) {
    test::TempAppDir dir;
    const auto root = check_run_root(dir.root(), "runs", kTexts, RootParents::must_exist);
    ASSERT_TRUE(root) << root.error().text;
    const fs::path target = dir.root() / "target";
    fs::create_directory(target);
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
        bool refused;
    } cases[] = {
        {"free", [](const fs::path&) {}, false},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, true},
        {"a file", [](const fs::path& at) { test::write_text_file(at, "x"); }, true},
        {"a link to a folder",
         [&](const fs::path& at) { fs::create_directory_symlink(target, at); }, true},
    };
    for (const auto& c : cases) {
        const fs::path at = *root / c.name;
        c.plant(at);
        const auto made = check_run_dir_fresh(at, kTexts);
        EXPECT_EQ(!made, c.refused) << c.name;
        if (c.refused) {
            EXPECT_EQ(made.error(), "pas neuf") << c.name;
        }
    }
    EXPECT_TRUE(fs::is_empty(target));
    // A root whose parent must already be there is not made with it.
    const auto orphan =
        check_run_root(dir.root() / "missing", "runs", kTexts, RootParents::must_exist);
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().step, RunFolderStep::root_not_created);
    EXPECT_TRUE(orphan.error().text.starts_with("racine: ")) << orphan.error().text;
}

// Held open, the root keeps the run folder inside it: a link at the root's
// name is refused, and a fresh name is refused whatever holds it, a link to
// a real folder left untouched.
TEST(RunFolder, AnOpenRootMakesFreshFoldersInsideItOnly) {
    test::TempAppDir dir;
    const fs::path target = dir.root() / "target";
    fs::create_directory(target);
    fs::create_directory_symlink(target, dir.root() / "linked");
    EXPECT_EQ(open_run_root(dir.root() / "linked", kTexts).error(),
              (RunFolderRefusal{RunFolderStep::root_untrusted, "racine douteuse"}));
    fs::create_directory(dir.root() / "runs");
    const auto root = open_run_root(dir.root() / "runs", kTexts);
    ASSERT_TRUE(root) << root.error().text;

    EXPECT_TRUE(check_run_dir_fresh_in(*root, "free", kTexts));
    EXPECT_TRUE(fs::is_directory(dir.root() / "runs" / "free"));
    EXPECT_EQ(check_run_dir_fresh_in(*root, "free", kTexts).error(),
              (RunFolderRefusal{RunFolderStep::folder_not_fresh, "pas neuf"}));
    fs::create_directory_symlink(target, dir.root() / "runs" / "link");
    EXPECT_EQ(check_run_dir_fresh_in(*root, "link", kTexts).error().text, "pas neuf");
    EXPECT_TRUE(fs::is_empty(target));

    // The name moved away after the opening: the folder is still made in
    // the root that was opened, not through what stands at the name now.
    fs::rename(dir.root() / "runs", dir.root() / "moved");
    fs::create_directory_symlink(target, dir.root() / "runs");
    EXPECT_TRUE(check_run_dir_fresh_in(*root, "late", kTexts));
    EXPECT_TRUE(fs::is_directory(dir.root() / "moved" / "late"));
    EXPECT_TRUE(fs::is_empty(target));
}

// A caller that handles its own faults gets the exception back, after the
// folder was removed; an answer is treated as before.
TEST(RunFolder, ARethrownFaultStillRemovesTheFolder) {
    int removals = 0;
    const auto remove = [&](const fs::path&) {
        ++removals;
        return true;
    };
    EXPECT_THROW((void)run_then_remove_folder(
                     "run", []() -> Result<json> { throw std::runtime_error("x"); }, remove, kTexts,
                     RunFault::rethrown),
                 std::runtime_error);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(run_then_remove_folder(
                  "run", []() -> Result<json> { return fail("le run"); }, remove, kTexts,
                  RunFault::rethrown),
              Result<json>(fail("le run")));
    EXPECT_EQ(removals, 2);
}

} // namespace
} // namespace kelvanor
