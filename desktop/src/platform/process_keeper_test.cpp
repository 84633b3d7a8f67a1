// A child that owns its descendants: whatever it starts, in its group or
// not, is gone when its wait returns, however the child ended; a crash of
// the program ends them too. Each hostile leaver (a new session, a double
// fork, a storm of sessions) stands beside the plain child that stays in
// the group, and both must end the same way.
#include "platform/process.hpp"

#include "support/live_processes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ProcessCommand kept(std::string script) {
    ProcessCommand command;
    command.program = "/bin/sh";
    command.args = {"-c", std::move(script)};
    command.kill_scope = ProcessCommand::KillScope::descendants;
    return command;
}

// Waits for `needle` on the child's standard output.
struct Output {
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    ChildProcess::ChunkHandler handler() {
        return [this](ChildProcess::Stream stream, std::string_view chunk) {
            if (stream == ChildProcess::Stream::out) {
                std::lock_guard lock(mutex);
                text.append(chunk);
                changed.notify_all();
            }
        };
    }
    bool saw(std::string_view needle) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return text.find(needle) != std::string::npos; });
    }
};

enum class Ending { leader_exits, deadline, run_stopped };

TEST(KeptChild, EveryDescendantIsGoneWhenTheWaitReturns) {
    for (const test::Leaver& leaver : test::kLeavers) {
        for (const Ending ending : {Ending::leader_exits, Ending::deadline, Ending::run_stopped}) {
            SCOPED_TRACE(std::string(leaver.name) + " / " + std::to_string(int(ending)));
            const std::string sleeper = test::unique_sleep();
            const std::string tail =
                ending == Ending::leader_exits ? " echo ready; exit 0" : " echo ready; sleep 3600";
            auto stop = std::make_shared<RunStop>();
            std::optional<RunStopScope> scope;
            if (ending == Ending::run_stopped) {
                scope.emplace(stop);
            }
            Output out;
            auto child =
                ChildProcess::start(kept(leaver.start(sleeper) + tail), "Test", out.handler());
            ASSERT_TRUE(child.has_value()) << child.error();
            ASSERT_TRUE(out.saw("ready"));
            std::thread stopper;
            if (ending != Ending::leader_exits) {
                ASSERT_TRUE(test::live_processes_reach(sleeper, leaver.count));
            }
            if (ending == Ending::run_stopped) {
                stopper = std::thread([&] {
                    std::this_thread::sleep_for(100ms);
                    stop->request();
                });
            }
            const auto deadline =
                ending == Ending::deadline ? Clock::now() + 300ms : Clock::now() + 60s;
            auto ended = child->wait_until(deadline);
            if (stopper.joinable()) {
                stopper.join();
            }
            ASSERT_TRUE(ended.has_value()) << ended.error();
            // Not one left, not even for a moment after the answer.
            EXPECT_EQ(test::live_processes(sleeper), 0u);
            EXPECT_EQ(ended->end, ending == Ending::deadline ? ChildProcess::End::deadline
                                                             : ChildProcess::End::exited);
            EXPECT_EQ(ended->exit_code, ending == Ending::leader_exits ? 0 : 1);
        }
    }
}

// The plain control of the daemon above: without a keeper, the group kill
// misses a process that left the group, which is why the runs have one.
TEST(KeptChild, AGroupKillAloneMissesADaemonInItsOwnSession) {
    const std::string sleeper = test::unique_sleep();
    ProcessCommand command = kept("setsid " + sleeper + " & sleep 3600");
    command.kill_scope = ProcessCommand::KillScope::group;
    auto child = ChildProcess::start(std::move(command), "Test", {});
    ASSERT_TRUE(child.has_value()) << child.error();
    ASSERT_TRUE(test::live_processes_reach(sleeper, 1));
    ASSERT_TRUE(child->wait_until(Clock::now() + 100ms).has_value());
    EXPECT_EQ(test::live_processes(sleeper), 1u);
    ASSERT_EQ(std::system(("pkill -KILL -x -f '" + sleeper + "'").c_str()), 0);
}

TEST(KeptChild, TheChildsStatusStreamsAndDescriptorsPassThroughTheKeeper) {
    struct Case {
        const char* script;
        int code;
        const char* out;
    };
    const Case cases[] = {
        {"exit 7", 7, ""},
        {"kill -TERM $$", 128 + SIGTERM, ""},
        {"cat; echo /$PWD", 0, "fed/"},
        {"echo piped >&3", 0, ""},
    };
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ProcessCommand command = kept(c.script);
        command.stdin_bytes = "fed";
        command.cwd = "/";
        command.inherited = {{pipe_fds[1], 3}};
        auto output = run_process_with_timeout(std::move(command), 20s, "Test");
        ASSERT_TRUE(output.has_value()) << output.error();
        EXPECT_EQ(output->exit_code, c.code);
        EXPECT_EQ(output->stdout_bytes.substr(0, std::string_view(c.out).size()), c.out);
    }
    ::close(pipe_fds[1]);
    char buffer[16] = {};
    EXPECT_EQ(::read(pipe_fds[0], buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "piped\n");
    ::close(pipe_fds[0]);

    ProcessCommand missing;
    missing.program = "/nonexistent/kelvanor-program";
    missing.kill_scope = ProcessCommand::KillScope::descendants;
    EXPECT_EQ(ChildProcess::start(missing, "Ollama", {}).error(),
              "Impossible de lancer Ollama: No such file or directory");
}

// The keeper reaps only its own: this program is no subreaper, and a plain
// child that runs beside a kept one keeps its status for its own wait.
TEST(KeptChild, OtherChildrenKeepTheirStatuses) {
    auto holder = ChildProcess::start(kept("setsid sleep 30 & sleep 30"), "Test", {});
    ASSERT_TRUE(holder.has_value());
    ProcessCommand plain;
    plain.program = "/bin/sh";
    plain.args = {"-c", "exit 5"};
    const auto output = run_process_with_timeout(plain, 20s, "Test");
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->exit_code, 5);
    int subreaper = -1;
    ASSERT_EQ(::prctl(PR_GET_CHILD_SUBREAPER, &subreaper), 0);
    EXPECT_EQ(subreaper, 0);
}

TEST(KeptChild, AStoppedRunStartsNothingMore) {
    auto stop = std::make_shared<RunStop>();
    const RunStopScope scope(stop);
    stop->request();
    EXPECT_TRUE(stop->requested());
    EXPECT_EQ(ChildProcess::start(kept("exit 0"), "Test", {}).error(),
              "Impossible de lancer Test: Operation canceled");
}

// A crash of the program: the process that started the kept child is
// killed outright, and its daemon ends all the same. The program is this
// test executable started afresh on the helper below (a fork of a process
// with threads may not start threads of its own), which starts the kept
// child and says so on standard output.
TEST(KeptChild, ACrashOfTheProgramEndsTheRun) {
    const std::string sleeper = test::unique_sleep();
    ProcessCommand program;
    program.program = std::filesystem::read_symlink("/proc/self/exe").string();
    program.args = {"--gtest_filter=KeptChildProgram.*", "--gtest_also_run_disabled_tests"};
    program.env_set = {{"KELVANOR_KEPT_SLEEPER", sleeper}};
    Output out;
    auto started = ChildProcess::start(std::move(program), "Test", out.handler());
    ASSERT_TRUE(started.has_value()) << started.error();
    ASSERT_TRUE(out.saw("kept child ready"));
    EXPECT_TRUE(test::live_processes_reach(sleeper, 1));
    ::kill(started->pid(), SIGKILL);
    ASSERT_TRUE(started->wait().has_value());
    const auto until = Clock::now() + 10s;
    while (test::live_processes(sleeper) != 0 && Clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(test::live_processes(sleeper), 0u);
}

// The program of the test above; it does nothing unless that test runs it.
TEST(KeptChildProgram, DISABLED_StartsAKeptChildAndWaits) {
    const char* sleeper = std::getenv("KELVANOR_KEPT_SLEEPER");
    if (sleeper == nullptr) {
        GTEST_SKIP();
    }
    Output out;
    auto child =
        ChildProcess::start(kept("setsid " + std::string(sleeper) + " & echo ready; sleep 3600"),
                            "Test", out.handler());
    ASSERT_TRUE(child && out.saw("ready"));
    std::printf("kept child ready\n");
    std::fflush(stdout);
    ::pause();
}

} // namespace
} // namespace kelvanor
