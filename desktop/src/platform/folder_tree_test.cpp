/*
 * Checks folder creation, listing and removal against links, plain files and a fifo made on a real
 * disk. Each test gets its own temporary folder, so no state passes from one test to the next. The
 * link cases put their targets beside the tree rather than in it, so a removal that went through a
 * link would show as a lost or changed file outside.
 */
#include "platform/folder_tree.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::read_text_file;
using test::TempAppDir;
using test::write_text_file;

// A link planted at any level of a tree is taken away as a link: the file
// and folder it points at, outside the tree, keep their content.
TEST(FolderTree, RemovalNeverFollowsALinkAtAnyLevel) {
    struct Case {
        const char* name;
        fs::path link; // relative to the tree; empty: the tree's own name is the link
        // Chooses which of the two outside targets the link points at; the other stays in place
        // and is checked too.
        bool to_folder;
    };
    const Case cases[] = {
        {"top is a link to a folder", "", true},
        {"top is a link to a file", "", false},
        {"first level, to a folder", "home", true},
        {"first level, to a file", "secret", false},
        {"second level, to a folder", "a/home", true},
        {"third level, to a file", "a/b/secret", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempAppDir dir;
        const fs::path outside_folder = dir.root() / "outside";
        const fs::path outside_file = dir.root() / "outside.txt";
        write_text_file(outside_folder / "planted.txt", "keep");
        write_text_file(outside_file, "keep");
        const fs::path tree = dir.root() / "tree";
        write_text_file(tree / "a" / "b" / "inner.txt", "inner");
        const fs::path target = c.to_folder ? outside_folder : outside_file;
        if (c.link.empty()) {
            // The link needs the tree's own name, and create_symlink fails on a name already
            // taken, so the real tree goes first.
            fs::remove_all(tree);
            fs::create_symlink(target, tree);
        } else {
            // Writing inner.txt above also made "a" and "a/b", so the parent of each deeper link
            // already exists.
            fs::create_symlink(target, tree / c.link);
        }

        EXPECT_TRUE(remove_tree_confirmed(tree));
        // symlink_status looks at the name itself. A plain exists() would follow a leftover link
        // and report a dangling one as absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
        EXPECT_EQ(read_text_file(outside_folder / "planted.txt"), "keep");
        EXPECT_EQ(read_text_file(outside_file), "keep");
    }
}

TEST(FolderTree, AnAbsentTreeIsAlreadyRemoved) {
    TempAppDir dir;
    EXPECT_TRUE(remove_tree_confirmed(dir.root() / "never-made"));
}

TEST(FolderTree, CreateRefusesALinkOrAFileAndMakesA0700Folder) {
    TempAppDir dir;
    const fs::path made = dir.root() / "made";
    ASSERT_TRUE(create_private_folder(made));
    // Masking with perms::all keeps the nine read, write and execute bits, so a set-group-ID bit
    // inherited from the parent would not fail the comparison.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    // The same folder twice: the default accepts it as it is, while refuse turns the same state
    // into an error.
    EXPECT_TRUE(create_private_folder(made));
    EXPECT_EQ(create_private_folder(made, ExistingFolder::refuse).error(), std::errc::file_exists);

    const fs::path elsewhere = dir.root() / "elsewhere";
    fs::create_directory(elsewhere);
    // The target is a real folder, so a check that followed the link would find a folder and
    // accept it.
    fs::create_symlink(elsewhere, dir.root() / "link");
    write_text_file(dir.root() / "file", "x");
    EXPECT_EQ(create_private_folder(dir.root() / "link").error(),
              std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(create_private_folder(dir.root() / "file").error(), std::errc::not_a_directory);
    EXPECT_EQ(create_private_folder(dir.root() / "missing" / "child").error(),
              std::errc::no_such_file_or_directory);
}

TEST(FolderTree, ListingShowsEachNameAsItselfSortedAndCapped) {
    TempAppDir dir;
    const fs::path folder = dir.root() / "folder";
    write_text_file(folder / "b.txt", "four");
    fs::create_directory(folder / "a-dir");
    fs::create_symlink(dir.root(), folder / "c-link");
    ::mkfifo((folder / "d-fifo").c_str(), 0600);

    const auto entries = list_tree_entries(folder, 8);
    ASSERT_TRUE(entries);
    // Stops the test here on a wrong count, since the indexes 0 to 3 below need four entries.
    ASSERT_EQ(entries->size(), 4u);
    EXPECT_EQ((*entries)[0].name, "a-dir");
    EXPECT_EQ((*entries)[0].kind, TreeEntryKind::folder);
    EXPECT_EQ((*entries)[1].name, "b.txt");
    EXPECT_EQ((*entries)[1].kind, TreeEntryKind::regular);
    EXPECT_EQ((*entries)[1].size, 4u);
    EXPECT_EQ((*entries)[2].kind, TreeEntryKind::link);
    EXPECT_EQ((*entries)[3].kind, TreeEntryKind::other);

    // Four entries against a limit of 3 is an error, not a list cut to three names.
    EXPECT_EQ(list_tree_entries(folder, 3).error(), std::errc::file_too_large);
    // O_NOFOLLOW with O_DIRECTORY answers ENOTDIR for a link on Linux.
    const auto through_link = list_tree_entries(folder / "c-link", 8);
    ASSERT_FALSE(through_link);
    EXPECT_TRUE(through_link.error() == std::errc::not_a_directory ||
                through_link.error() == std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(tree_entry_kind(folder / "c-link").value(), TreeEntryKind::link);
    // Absence is a success holding an empty optional: value() passes, and only the inner
    // has_value() is false.
    EXPECT_FALSE(tree_entry_kind(folder / "absent").value().has_value());
}

} // namespace
} // namespace kelvanor
