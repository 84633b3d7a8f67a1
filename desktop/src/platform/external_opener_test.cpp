// The watched opener through real programs first on PATH: a failure within
// the watch is a failure, an opener that hands over and ends, or keeps
// running, has done its part and is never waited for beyond the watch.
#include "platform/external_opener.hpp"

#include "support/scoped_environment.hpp"
#include "support/temp_app_dir.hpp"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LaunchWatched, FailsOnlyWhenTheOpenerFailsWithinTheWatch) {
    struct Case {
        const char* name;
        const char* script; // null: a file marked executable that is no program
        std::string error;  // empty: opened
    };
    const Case cases[] = {
        {"hands the folder over and ends", "exit 0", ""},
        {"no file manager: ends with status 3", "exit 3", "opener a echoue (code 3)"},
        {"fails a moment later", "sleep 0.3; exit 4", "opener a echoue (code 4)"},
        {"killed by a signal", "kill -9 $$", "opener interrompu (signal 9)"},
        {"keeps running past the watch", "sleep 3", ""},
        {"ends badly after the watch", "sleep 1.5; exit 3", ""},
        {"cannot be run", nullptr, "Exec format error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempAppDir dir;
        const fs::path opener = dir.root() / "opener";
        test::write_text_file(opener, c.script ? std::string("#!/bin/sh\n") + c.script + "\n"
                                               : std::string("\x01\x02 not a program\n"));
        fs::permissions(opener, fs::perms::owner_all);
        test::ScopedEnvironment env;
        env.prepend_path(dir.root().string());

        const auto started = std::chrono::steady_clock::now();
        const auto opened = launch_watched("opener", {"/un dossier"}, 1s);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(opened ? std::string() : opened.error(), c.error);
        // Never the opener's own run time: at most the watch, and a margin.
        EXPECT_LT(took, 10s);
    }
    EXPECT_EQ(launch_watched("kelvanor-no-such-opener", {}, 1s).error(),
              "No such file or directory");
}

// Lets an opener blocked on reading `gate` go on; nothing happens when none
// reads it (the opener never started, or has already gone).
void open_gate(const fs::path& gate) {
    const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    [[maybe_unused]] auto n = ::write(fd, "\n", 1);
    ::close(fd);
}

// An opener that cannot end before the test lets it: the call must have come
// back while it was still running, whatever the machine's speed.
TEST(LaunchWatched, ComesBackAtTheWatchWhileTheOpenerStillRuns) {
    test::TempAppDir dir;
    const fs::path gate = dir.root() / "gate";
    const fs::path started = dir.root() / "started";
    const fs::path ended = dir.root() / "ended";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    const fs::path opener = dir.root() / "opener";
    test::write_text_file(opener, "#!/bin/sh\n: > '" + started.string() + "'\nread line < '" +
                                      gate.string() + "'\n: > '" + ended.string() + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    test::ScopedEnvironment env;
    env.prepend_path(dir.root().string());

    auto call = std::async(std::launch::async, [] { return launch_watched("opener", {}, 1s); });
    // A bound for a broken watch only: a sound one comes back after 1 s.
    const bool came_back = call.wait_for(60s) == std::future_status::ready;
    const bool was_started = fs::exists(started);
    const bool had_ended = fs::exists(ended);
    open_gate(gate);
    const auto opened = call.get();
    EXPECT_TRUE(came_back) << "the watch waited for the opener";
    EXPECT_TRUE(opened) << opened.error();
    EXPECT_TRUE(was_started);
    EXPECT_FALSE(had_ended);
    // The opener was really held until then, and ends once let go.
    for (int i = 0; i < 300 && !fs::exists(ended); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fs::exists(ended));
}

} // namespace
} // namespace kelvanor
