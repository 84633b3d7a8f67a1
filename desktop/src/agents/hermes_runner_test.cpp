/*
 * Runs real /bin/sh children through capture_hermes_process and checks what comes back: the two
 * captured streams, the success and timed_out flags, and how soon the call returns. Scripts enter
 * through shell() and captured(), so those cases need no installed hermes. The later tests turn to
 * the command line built for each HermesPlace, to the call counter kept by run_hermes_command, and
 * to the Linux launcher's refusal of the WSL form. Elapsed-time bounds sit well under the 30 s
 * sleeps, so a call that waited for such a sleep would fail its test.
 */
#include "agents/hermes_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ProcessCommand shell(std::string script) {
    ProcessCommand command;
    command.program = "/bin/sh";
    command.args = {"-c", std::move(script)};
    return command;
}

// A failed capture is recorded as a non-fatal failure and replaced by a default
// HermesCommandOutput, so callers can read the fields without checking first.
HermesCommandOutput captured(std::string script, std::chrono::milliseconds limit = 20s) {
    auto run = capture_hermes_process(shell(std::move(script)), limit);
    EXPECT_TRUE(run.has_value()) << (run ? "" : run.error());
    return run.value_or(HermesCommandOutput{});
}

TEST(HermesRunner, KeepsEachStreamUpToItsCapAndDecodesItLossily) {
    struct Case {
        std::string script;
        std::size_t out_bytes;
        std::string out_tail; // the last characters of standard output
        std::string err;
    };
    // Sizes are counted after decoding, where each invalid byte becomes the three-byte U+FFFD. The
    // cut character gives 262143 + 3 bytes, two above the cap of 262144. In the mixed case, "ok"
    // (2), two replacements (6), "x" (1) and one replacement (3) make 12.
    const std::vector<Case> cases{
        {"head -c 262144 /dev/zero | tr '\\0' a", kHermesStdoutBytes, "aa", ""},
        {"head -c 262145 /dev/zero | tr '\\0' a", kHermesStdoutBytes, "aa", ""},
        {"head -c 5000000 /dev/zero | tr '\\0' a", kHermesStdoutBytes, "aa", ""},
        // A two-byte character cut by the cap: its first byte alone is kept.
        {"head -c 262143 /dev/zero | tr '\\0' a; printf '\\303\\251'", kHermesStdoutBytes + 2,
         "a\xEF\xBF\xBD", ""},
        {"printf 'ok\\377\\376x\\303'; printf 'e\\300\\200' >&2", 12,
         "ok\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD", "e\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"head -c 100000 /dev/zero | tr '\\0' e >&2; echo done", 5, "done\n",
         std::string(kHermesStderrBytes, 'e')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 60));
        const auto out = captured(c.script);
        EXPECT_FALSE(out.timed_out);
        // Fatal on purpose of the next check: a wrong size would make the tail comparison
        // meaningless, and only two numbers are printed.
        ASSERT_EQ(out.stdout_text.size(), c.out_bytes);
        EXPECT_TRUE(out.stdout_text.ends_with(c.out_tail));
        // Compared as a bool so that a mismatch does not print the whole capped stream.
        EXPECT_TRUE(out.stderr_text == c.err);
    }
}

TEST(HermesRunner, ExitStatusAndTimeLimitSetTheTwoFlags) {
    struct Case {
        std::string script;
        std::chrono::milliseconds limit;
        bool success;
        bool timed_out;
        std::string out;
    };
    // An ordinary non-zero exit clears success but leaves timed_out false; a kill at the limit
    // clears success and sets timed_out.
    const std::vector<Case> cases{
        {"echo fine", 20s, true, false, "fine\n"},
        {"echo partial; exit 3", 20s, false, false, "partial\n"},
        // A limit of 0 kills at the first look a child that has not ended.
        {"sleep 30", 0ms, false, true, ""},
        // A hung command is killed at its limit; what it wrote stays.
        {"echo partial; sleep 30", 400ms, false, true, "partial\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto started = Clock::now();
        const auto out = captured(c.script, c.limit);
        EXPECT_EQ(out.success, c.success);
        EXPECT_EQ(out.timed_out, c.timed_out);
        EXPECT_EQ(out.stdout_text, c.out);
        EXPECT_LT(Clock::now() - started, 15s);
    }
}

TEST(HermesRunner, AGrandchildHoldingTheOutputDoesNotHoldTheCall) {
    // In its own session the grandchild escapes the group kill; the readers'
    // bounded join lets the call return anyway.
    for (const std::string script :
         {"setsid sleep 4 & echo done", "sleep 30 & echo done", "(sleep 30; echo late) & exit 0"}) {
        SCOPED_TRACE(script);
        const auto started = Clock::now();
        const auto out = captured(script, 20s);
        EXPECT_LT(Clock::now() - started, 15s);
        // The shell itself exits at once, so the 20 s limit is never reached even though a
        // background process still holds the pipe.
        EXPECT_FALSE(out.timed_out);
        EXPECT_TRUE(out.success);
        // "late" would be written only after 30 s, long after the call must have returned.
        EXPECT_EQ(out.stdout_text.find("late"), std::string::npos);
    }
}

TEST(HermesRunner, CommandLinesOfBothPlaces) {
    // The last argument holds a space and a semicolon: it must stay one element of args, since a
    // shell that re-read it would see a second command.
    const std::vector<std::string> arguments{"config", "get", "model.provider; rm -rf /"};
    const auto native = hermes_command_line(HermesPlace::native, arguments);
    EXPECT_EQ(native.program, "hermes");
    EXPECT_EQ(native.args, arguments);
    EXPECT_FALSE(native.stdin_bytes);
    const auto wsl = hermes_command_line(HermesPlace::wsl, arguments);
    EXPECT_EQ(wsl.program, "wsl.exe");
    // With --exec, wsl.exe runs the program without a shell on the Linux side, so the arguments
    // need no quoting.
    EXPECT_EQ(wsl.args, (std::vector<std::string>{"--exec", "hermes", "config", "get",
                                                  "model.provider; rm -rf /"}));
}

TEST(HermesRunner, EveryCallCountsFailedLaunchesIncluded) {
    std::uint64_t counter = 0;
    std::vector<std::pair<HermesPlace, ProcessCommand>> launched;
    const HermesLauncher recording = [&](HermesPlace place, ProcessCommand line,
                                         std::chrono::milliseconds limit) -> HermesRun {
        // Recorded before the line is replaced below, so the checks see exactly what
        // run_hermes_command built.
        launched.emplace_back(place, line);
        if (line.args.back() == "first") {
            line.program = "/nonexistent/hermes";
        } else {
            line = shell("echo ran");
        }
        // The place is always native here, because the Linux launcher refuses the wsl form and the
        // second call could not succeed.
        return launch_hermes_on_linux(HermesPlace::native, std::move(line), limit);
    };
    const auto first = run_hermes_command(counter, HermesPlace::native, {"first"}, 5s, recording);
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error(), kRuntimeCommandUnavailable);
    EXPECT_TRUE(run_hermes_command(counter, HermesPlace::wsl, {"second"}, 5s, recording));
    EXPECT_TRUE(run_hermes_command(counter, HermesPlace::native, {"third"}, 5s, recording));
    // One failed launch and two successful ones: the count does not depend on the outcome.
    EXPECT_EQ(counter, 3u);
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_EQ(launched[1].second.program, "wsl.exe");
    EXPECT_EQ(launched[1].second.args, (std::vector<std::string>{"--exec", "hermes", "second"}));

    // At the largest value the counter stays put instead of wrapping to 0.
    counter = std::numeric_limits<std::uint64_t>::max();
    (void)run_hermes_command(counter, HermesPlace::native, {"first"}, 5s, recording);
    EXPECT_EQ(counter, std::numeric_limits<std::uint64_t>::max());
}

TEST(HermesRunner, TheWslFormStartsNothingOnLinux) {
    // A program that would leave a trace if it were started.
    const std::string trace = ::testing::TempDir() + "/hermes-wsl-trace";
    // A file left by an earlier run would make the final existence check fail.
    std::remove(trace.c_str());
    const auto run = launch_hermes_on_linux(HermesPlace::wsl, shell("touch '" + trace + "'"), 5s);
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error(), kRuntimeCommandUnavailable);
    EXPECT_FALSE(std::filesystem::exists(trace));
}

} // namespace
} // namespace kelvanor
