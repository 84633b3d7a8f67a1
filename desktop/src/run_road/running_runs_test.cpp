// The registry the window's close relies on: it stops every run, waits for
// them within its bound, and lets no run start a process after the close.
#include "run_road/running_runs.hpp"

#include <gtest/gtest.h>

#include <future>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

ProcessCommand sleeper() {
    ProcessCommand command;
    command.program = "/bin/sh";
    command.args = {"-c", "exec sleep 3600"};
    return command;
}

TEST(RunningRuns, TheCloseStopsEveryRunAndWaitsForItsEnd) {
    RunningRuns runs;
    std::promise<void> started;
    auto body = std::async(std::launch::async, [&] {
        const auto run = runs.enter();
        auto child = ChildProcess::start(sleeper(), "Test", {});
        started.set_value();
        return child ? child->wait() : Result<int>(fail(child.error()));
    });
    started.get_future().wait();
    EXPECT_EQ(runs.running(), 1u);
    EXPECT_TRUE(runs.stop_all(20s));
    EXPECT_EQ(runs.running(), 0u);
    EXPECT_EQ(body.get().value_or(-1), 1);
    // Once closed, a late run starts nothing.
    const auto late = runs.enter();
    EXPECT_EQ(ChildProcess::start(sleeper(), "Test", {}).error(),
              "Impossible de lancer Test: Operation canceled");
}

TEST(RunningRuns, AStopConcernsItsOwnRunAndTheWaitIsBounded) {
    RunningRuns runs;
    const auto mine = runs.enter();
    std::promise<void> release;
    std::promise<void> entered;
    auto other = std::async(std::launch::async, [&] {
        const auto run = runs.enter();
        entered.set_value();
        release.get_future().wait();
        // Not stopped with the first run: this one still starts.
        return ChildProcess::start(sleeper(), "Test", {}).has_value();
    });
    entered.get_future().wait();
    mine->stop();
    release.set_value();
    EXPECT_TRUE(other.get());
    EXPECT_EQ(runs.running(), 1u);
    // The run on this thread never leaves during the wait: the close gives up
    // at its bound instead of holding the program.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(runs.stop_all(200ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

} // namespace
} // namespace kelvanor
