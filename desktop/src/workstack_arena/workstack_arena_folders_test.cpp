#include "workstack_arena/workstack_arena_folders.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

class ArenaFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        base_ =
            fs::temp_directory_path() / ("kelvanor-arena-folders-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_);
    }
    void TearDown() override { fs::remove_all(base_); }
    fs::path base_;
};

TEST_F(ArenaFolders, TheRunRootIsMadePrivateAndOnlyARealFolderIsTrusted) {
    const fs::path root = base_ / "workstack-arena-codex-runs-v1";
    ASSERT_EQ(ensure_workstack_arena_root(root), Result<void>{});
    struct stat st {};
    ASSERT_EQ(::lstat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second call keeps the folder it finds.
    EXPECT_EQ(ensure_workstack_arena_root(root), Result<void>{});

    fs::create_directories(base_ / "elsewhere");
    fs::create_directory_symlink(base_ / "elsewhere", base_ / "linked");
    EXPECT_EQ(ensure_workstack_arena_root(base_ / "linked"),
              fail("La racine Workstack Arena n'est pas fiable."));
    std::ofstream(base_ / "file") << "x";
    EXPECT_EQ(ensure_workstack_arena_root(base_ / "file"),
              fail("La racine Workstack Arena n'est pas fiable."));
    const auto dangling = ensure_workstack_arena_root(base_ / "missing-parent" / "root");
    ASSERT_FALSE(dangling.has_value());
    EXPECT_TRUE(dangling.error().starts_with("Creation de la racine Workstack Arena impossible: "));
}

TEST_F(ArenaFolders, AFreshFolderRefusesAnythingAlreadyThere) {
    EXPECT_EQ(create_fresh_workstack_arena_dir(base_ / "run"), Result<void>{});
    EXPECT_TRUE(fs::is_directory(base_ / "run"));
    std::ofstream(base_ / "file") << "x";
    fs::create_symlink(base_ / "nowhere", base_ / "dangling");
    for (const char* name : {"run", "file", "dangling"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(create_fresh_workstack_arena_dir(base_ / name),
                  fail("Le workspace Workstack Arena doit etre neuf."));
    }
    EXPECT_FALSE(fs::exists(base_ / "nowhere"));
}

TEST(ArenaRunId, TwentyEightCharactersThatChangeWithTheNonce) {
    std::array<std::uint8_t, 16> nonce{};
    const std::string first = workstack_arena_run_id(nonce, 1767225600000, "codex-cli:a", "b");
    nonce[0] = 1;
    const std::string second = workstack_arena_run_id(nonce, 1767225600000, "codex-cli:a", "b");
    EXPECT_EQ(first.size(), 28u);
    EXPECT_TRUE(first.starts_with("wsa-"));
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef", 4), std::string::npos);
    EXPECT_NE(first, second);
}

TEST(ArenaSlot, OnePilotAtATimeAndTheSlotComesBackOnEveryWayOut) {
    RunSlot flag;
    {
        auto held = claim_workstack_arena_slot(flag);
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(claim_workstack_arena_slot(flag).error(),
                  "Un pilote Workstack Arena est deja en cours.");
    }
    EXPECT_FALSE(flag.held());
    try {
        auto held = claim_workstack_arena_slot(flag);
        ASSERT_TRUE(held.has_value());
        throw std::runtime_error("pilot fault");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(flag.held());
}

} // namespace
} // namespace kelvanor
