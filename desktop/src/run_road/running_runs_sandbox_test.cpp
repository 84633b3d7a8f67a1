// A run in real bubblewrap owns every process it starts: a daemon that left
// its session, a double fork, a storm of 30 sessions and the plain child
// that stays in the group are all gone when the run's answer arrives,
// whether its script ended, its deadline passed, the user stopped it or
// the window closed.
#include "run_road/running_runs.hpp"
#include "run_road/sandbox_profile.hpp"

#include "support/live_processes.hpp"
#include "support/required_tools.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

enum class Ending { script_ends, deadline, user_stops, window_closes };
constexpr Ending kEndings[] = {Ending::script_ends, Ending::deadline, Ending::user_stops,
                               Ending::window_closes};

TEST(RunInBubblewrap, NothingItStartedOutlivesItsAnswer) {
    KELVANOR_SKIP_WITHOUT(find_program("bwrap"), "bubblewrap");
    test::TempAppDir dir;
    const fs::path workspace = dir.root() / "workspace";
    fs::create_directories(workspace);
    for (const test::Leaver& leaver : test::kLeavers) {
        for (const Ending ending : kEndings) {
            SCOPED_TRACE(std::string(leaver.name) + " / " + std::to_string(int(ending)));
            const std::string sleeper = test::unique_sleep();
            const std::string tail =
                ending == Ending::script_ends ? " echo ready" : " echo ready; exec sleep 3600";
            auto command =
                sandbox_command(workspace_profile(workspace), leaver.start(sleeper) + tail);
            ASSERT_TRUE(command);
            RunningRuns runs;
            std::future<bool> closed;
            Result<ProcessOutput> output;
            {
                const auto run = runs.enter();
                // Once the run's processes are all there, the user or the
                // window stops it; past its deadline it is stopped anyway.
                std::thread stopper;
                if (ending != Ending::script_ends) {
                    stopper = std::thread([&] {
                        if (!test::live_processes_reach(sleeper, leaver.count)) {
                            ADD_FAILURE() << "the run's processes never started";
                        }
                        if (ending == Ending::user_stops) {
                            run->stop();
                        } else if (ending == Ending::window_closes) {
                            closed =
                                std::async(std::launch::async, [&] { return runs.stop_all(20s); });
                        }
                    });
                }
                const auto limit = ending == Ending::deadline ? 3s : 60s;
                output = run_process_with_timeout(std::move(*command), limit, "Test");
                if (stopper.joinable()) {
                    stopper.join();
                }
            }
            ASSERT_TRUE(output.has_value()) << output.error();
            // The answer is here: not one process of the run is left.
            EXPECT_EQ(test::live_processes(sleeper), 0u);
            EXPECT_EQ(output->timed_out, ending == Ending::deadline);
            EXPECT_EQ(output->exit_code, ending == Ending::script_ends ? 0 : 1)
                << output->stderr_bytes;
            if (ending == Ending::window_closes) {
                EXPECT_TRUE(closed.get());
            }
            EXPECT_EQ(runs.running(), 0u);
        }
    }
}

} // namespace
} // namespace kelvanor
