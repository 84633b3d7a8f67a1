#include "platform/folder_tree.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

// Folder modes bind only an account without root, the way the program
// normally runs; CI runs this file again as such an account.
namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::TempAppDir;
using test::write_text_file;

constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::owner_exec;

// Code that wrote into a tree may lock its own folders; the removal gives the
// owner's bits back and still takes the whole tree away.
TEST(FolderTreeModes, LockedFoldersInTheTreeAreStillRemoved) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder modes";
    struct Case {
        const char* name;
        fs::path folder; // relative to the tree; empty: the tree itself
        fs::perms perms;
    };
    const Case cases[] = {
        {"read-only top", "", kReadOnly},
        {"read-only inner folder", "a", kReadOnly},
        {"unreadable inner folder", "a", fs::perms::none},
        {"no rights at all two levels down", "a/b", fs::perms::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempAppDir dir;
        const fs::path tree = dir.root() / "tree";
        write_text_file(tree / "a" / "b" / "inner.txt", "inner");
        fs::permissions(tree / c.folder, c.perms);

        EXPECT_TRUE(remove_tree_confirmed(tree));
        EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    }
}

// The folder that holds the tree is not the tree's: its modes are left as
// they are, and a tree that cannot leave it is not reported removed.
TEST(FolderTreeModes, ATreeInAReadOnlyParentIsNotRemoved) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder modes";
    TempAppDir dir;
    const fs::path parent = dir.root() / "parent";
    const fs::path tree = parent / "tree";
    write_text_file(tree / "file.txt", "x");
    fs::permissions(parent, kReadOnly);

    EXPECT_FALSE(remove_tree(tree));
    EXPECT_FALSE(remove_tree_confirmed(tree));
    EXPECT_TRUE(fs::exists(tree));
    EXPECT_EQ(fs::status(parent).permissions() & fs::perms::all, kReadOnly);
    fs::permissions(parent, fs::perms::owner_all);
    EXPECT_TRUE(remove_tree_confirmed(tree));
}

} // namespace
} // namespace kelvanor
