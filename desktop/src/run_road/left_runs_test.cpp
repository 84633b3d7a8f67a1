#include "run_road/left_runs.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 2> kRoots = {"runs-a", "runs-b"};

class LeftRuns : public ::testing::Test {
  protected:
    LeftRuns() {
        fs::create_directories(dir.app_data());
        fs::create_directories(outside);
        test::write_text_file(outside / "kept.txt", "kept");
    }
    // One run folder with a file and a link out in each root, as a session
    // that was killed mid-run leaves them.
    void leave_runs() {
        for (const auto root : kRoots) {
            const fs::path run = dir.app_data() / root / "tvp-left";
            fs::create_directories(run / "workspace");
            test::write_text_file(run / "workspace" / "game.js", "x");
            fs::create_directory_symlink(outside, run / "out");
        }
    }
    bool runs_left() const {
        for (const auto root : kRoots)
            if (fs::exists(fs::symlink_status(dir.app_data() / root / "tvp-left")))
                return true;
        return false;
    }
    test::TempAppDir dir;
    fs::path outside = dir.root() / "outside";
};

TEST_F(LeftRuns, ASessionStartingAloneRemovesWhatAnEarlierOneLeft) {
    leave_runs();
    const auto started = start_run_roots_session(dir.app_data(), kRoots);
    ASSERT_TRUE(started) << started.error().message();
    EXPECT_EQ(started->removed, 2u);
    EXPECT_FALSE(runs_left());
    for (const auto root : kRoots)
        EXPECT_TRUE(fs::is_directory(dir.app_data() / root)) << root;
    EXPECT_EQ(test::read_text_file(outside / "kept.txt"), "kept");
}

// The runs of a session still open are its own: a second program started
// beside it sweeps nothing, and once the first has ended the next start does.
TEST_F(LeftRuns, NothingIsSweptWhileAnotherSessionLives) {
    {
        const auto first = start_run_roots_session(dir.app_data(), kRoots);
        ASSERT_TRUE(first);
        leave_runs();
        const auto second = start_run_roots_session(dir.app_data(), kRoots);
        ASSERT_TRUE(second) << second.error().message();
        EXPECT_EQ(second->removed, 0u);
        EXPECT_TRUE(runs_left());
    }
    const auto later = start_run_roots_session(dir.app_data(), kRoots);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->removed, 2u);
    EXPECT_FALSE(runs_left());
}

// A root that is a link is not the program's folder: neither it nor what it
// points at is swept.
TEST_F(LeftRuns, ARootThatIsALinkIsLeftAlone) {
    fs::create_directory_symlink(outside, dir.app_data() / "runs-a");
    const auto started = start_run_roots_session(dir.app_data(), kRoots);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->removed, 0u);
    EXPECT_TRUE(fs::is_symlink(dir.app_data() / "runs-a"));
    EXPECT_EQ(test::read_text_file(outside / "kept.txt"), "kept");
}

} // namespace
} // namespace kelvanor
