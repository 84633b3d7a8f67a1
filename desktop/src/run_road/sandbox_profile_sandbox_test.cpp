// A crash of the program ends a sandboxed run however far bubblewrap had
// got: while it still builds the sandbox (its namespace's init has no
// parent-death signal of its own until then, so only the keeper ends it)
// and, as the plain control, once the run's command is going. Every
// process of the run holds one descriptor of the test's until it ends, so
// the end of that stream says the last one is gone.
#include "run_road/sandbox_profile.hpp"

#include "support/live_processes.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Whether no process holds the write end of `fd`'s pipe any more before `limit`.
bool stream_ends_within(int fd, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left <= 0ms) {
            return false;
        }
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(left.count())) > 0) {
            char byte;
            const ssize_t n = ::read(fd, &byte, 1);
            if (n == 0) {
                return true;
            }
            if (n < 0 && errno != EINTR && errno != EAGAIN) {
                return false;
            }
        }
    }
}

TEST(SandboxedRun, ACrashOfTheProgramEndsItAtEveryStage) {
    if (!find_program("bwrap")) {
        GTEST_SKIP() << "bubblewrap absent";
    }
    test::TempAppDir dir;
    const fs::path workspace = dir.root() / "workspace";
    fs::create_directories(workspace);
    for (const char* stage : {"setup", "running"}) {
        SCOPED_TRACE(stage);
        const std::string sleeper = test::unique_sleep();
        int held[2];
        ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
        ProcessCommand program;
        program.program = fs::read_symlink("/proc/self/exe").string();
        program.args = {"--gtest_filter=SandboxedRunProgram.*", "--gtest_also_run_disabled_tests"};
        program.env_set = {{"KELVANOR_CRASH_SLEEPER", sleeper},
                           {"KELVANOR_CRASH_WORKSPACE", workspace.string()},
                           {"KELVANOR_CRASH_STAGE", stage}};
        program.inherited = {{held[1], 3}};
        auto started = ChildProcess::start(std::move(program), "Test", {});
        ::close(held[1]);
        ASSERT_TRUE(started.has_value()) << started.error();
        const auto ended = started->wait();
        ASSERT_TRUE(ended.has_value()) << ended.error();
        EXPECT_EQ(*ended, 128 + SIGKILL);
        EXPECT_TRUE(stream_ends_within(held[0], 60s)) << "the run outlived the program";
        ::close(held[0]);
        EXPECT_EQ(test::live_processes(sleeper), 0u);
        if (test::live_processes(sleeper) != 0) {
            // Cleared by hand, so that a failure leaves nothing running.
            EXPECT_EQ(std::system(("pkill -KILL -x -f '" + sleeper + "'").c_str()), 0);
        }
    }
}

// The program of the test above; it does nothing unless that test runs it.
// It hands its descriptor 3 to the run and dies at the stage it is told.
TEST(SandboxedRunProgram, DISABLED_StartsARunAndCrashes) {
    const char* sleeper = std::getenv("KELVANOR_CRASH_SLEEPER");
    const char* workspace = std::getenv("KELVANOR_CRASH_WORKSPACE");
    const char* stage = std::getenv("KELVANOR_CRASH_STAGE");
    if (sleeper == nullptr || workspace == nullptr || stage == nullptr) {
        GTEST_SKIP();
    }
    // Nothing is written to the run's streams: a write after the program's
    // end would fail and end the run by itself, which is not what is tested.
    auto command = sandbox_command(workspace_profile(workspace), "exec " + std::string(sleeper));
    ASSERT_TRUE(command);
    command->inherited = {{3, 3}};
    auto child = ChildProcess::start(std::move(*command), "Test", {});
    ASSERT_TRUE(child.has_value()) << child.error();
    ::close(3);
    // At the setup stage, bubblewrap has only just been started: it is still
    // building the sandbox when the program dies.
    if (std::string_view(stage) == "running") {
        ASSERT_TRUE(test::live_processes_reach(sleeper, 1));
    }
    ::kill(::getpid(), SIGKILL);
}

// What a run writes in memory stops at the size: past it a write fails with
// ENOSPC inside, while a small one, the plain control, succeeds; /dev
// itself takes no file at all. For the runs' profile and the agent's,
// whose /tmp is larger.
TEST(SandboxedRun, WritesPastATmpfsSizeFailWithNoSpace) {
    if (!find_program("bwrap")) {
        GTEST_SKIP() << "bubblewrap absent";
    }
    test::TempAppDir dir;
    const fs::path workspace = dir.root() / "workspace";
    fs::create_directories(workspace);
    // $1 the file, $2 the bytes: "ok", or the reason of the failed write.
    const std::string write = "if out=$(head -c \"$2\" /dev/zero 2>&1 >\"$1\"); then echo ok; "
                              "else echo \"$out\"; fi";
    struct Case {
        const char* file;
        std::uint64_t bytes;
        const char* answer;
    };
    constexpr std::uint64_t kMiB = 1024 * 1024;
    for (const auto& [name, profile, tmp] :
         {std::tuple{"run", workspace_profile(workspace), kSandboxTmpBytes},
          std::tuple{"agent", agent_profile(workspace, std::nullopt, {}), kAgentTmpBytes}}) {
        const Case cases[] = {
            {"/tmp/small", kMiB, "ok"},
            {"/tmp/past", tmp + kMiB, "No space left on device"},
            {"/dev/shm/small", kMiB, "ok"},
            {"/dev/shm/past", kSandboxShmBytes + kMiB, "No space left on device"},
            {"/dev/file", 1, "Read-only file system"},
            // The agent's workspace is a filesystem of its own too.
            {std::string_view(name) == "agent" ? "/workspace/past" : "/dev/file",
             std::string_view(name) == "agent" ? kAgentWorkspaceBytes + kMiB : 1,
             std::string_view(name) == "agent" ? "No space left on device"
                                               : "Read-only file system"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.file);
            auto command =
                sandbox_command(profile, write, std::nullopt, {c.file, std::to_string(c.bytes)});
            ASSERT_TRUE(command);
            const auto ran = run_process_with_timeout(std::move(*command), 60s, "Test");
            ASSERT_TRUE(ran.has_value()) << ran.error();
            EXPECT_NE(ran->stdout_bytes.find(c.answer), std::string::npos) << ran->stdout_bytes;
        }
    }
}

} // namespace
} // namespace kelvanor
