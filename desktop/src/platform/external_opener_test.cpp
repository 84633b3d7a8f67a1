// The watched opener through real programs first on PATH: a failure within
// the watch is a failure, an opener that hands over and ends, or keeps
// running, has done its part and is never waited for beyond the watch.
#include "platform/external_opener.hpp"

#include "support/scoped_environment.hpp"
#include "support/temp_app_dir.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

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

} // namespace
} // namespace kelvanor
