/*
 * Checks the supervision at two levels. The FakeCodex tests put a fixture named codex first on
 * PATH, choose its behaviour through a mode file, run it as a real process and then inspect the
 * outcome and the files left in CODEX_HOME. The CodexCommand tests compare built commands,
 * filtered environments and deadlines directly, and check the wording of a failed start. The
 * process tests change this process's environment and look into /proc, so they depend on Linux.
 */
#include "workstack_arena/codex_supervision.hpp"

#include "core/sha256.hpp"
#include "support/fixture_path.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string; the /proc loop below relies on this to
// see that a process is gone.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A workspace and a CODEX_HOME for the stand-in CLI, with the fixture folder
// first on our PATH; the run itself passes only its allow-list on.
class FakeCodex : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pid and the test name keep test processes running side by side out of each other's
        // folders; remove_all clears what an earlier run with the same pid may have left.
        root_ = fs::temp_directory_path() /
                ("kelvanor-codex-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(workspace());
        fs::create_directories(home());
        // The variables must be set before run() calls own_environment(). NO_COLOR=0 and
        // SECRET_TOKEN are there to be overridden and dropped, which the first test checks in the
        // log.
        const fs::path fixtures = test::fixture_path("workstack_arena", "codex").parent_path();
        ::setenv("PATH", (fixtures.string() + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("CODEX_HOME", home().c_str(), 1);
        ::setenv("NO_COLOR", "0", 1);
        ::setenv("SECRET_TOKEN", "hunter2", 1);
    }
    void TearDown() override {
        ::unsetenv("CODEX_HOME");
        ::unsetenv("SECRET_TOKEN");
        ::unsetenv("NO_COLOR");
        fs::remove_all(root_);
    }
    fs::path workspace() const { return root_ / "workspace"; }
    fs::path home() const { return root_ / "home"; }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // run starts, and a later call replaces the earlier mode.
    void mode(const std::string& name) { std::ofstream(home() / "mode") << name; }

    // The 300 seconds have no effect in the native form; only the deadline argument limits the
    // run.
    Result<CodexRunOutcome> run(std::chrono::milliseconds deadline = 60s) {
        auto command = build_codex_command(workspace(), "linux_native", 300, own_environment());
        EXPECT_TRUE(command.has_value());
        return wait_codex_with_budget(std::move(*command), "the prompt\nsecond line", deadline);
    }

    fs::path root_;
};

TEST_F(FakeCodex, TheNativeFormRunsCodexWithTheWordsThePromptAndOnlyTheAllowList) {
    mode("quiet");
    auto outcome = run();
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(outcome->succeeded);
    const std::string log = read_text(home() / "log");
    EXPECT_NE(log.find("argv: [exec] [--sandbox] [workspace-write] [--ephemeral] "
                       "[--ignore-user-config] [--ignore-rules] [--skip-git-repo-check] [--json] "
                       "[--cd] [.] [-]\n"),
              std::string::npos)
        << log;
    // canonical resolves symbolic links, in case the temporary folder is reached through one.
    EXPECT_NE(log.find("pwd: " + fs::canonical(workspace()).string() + "\n"), std::string::npos);
    EXPECT_NE(log.find("env: NO_COLOR=1\n"), std::string::npos);
    EXPECT_NE(log.find("env: CODEX_HOME="), std::string::npos);
    // Searches for the value rather than the name, so the secret would be found under any
    // variable.
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.find("NO_COLOR=0"), std::string::npos);
    // HOME may be unset where the tests run; there is then nothing to pass on.
    if (std::getenv("HOME") != nullptr) {
        EXPECT_NE(log.find(std::string("env: HOME=") + std::getenv("HOME") + "\n"),
                  std::string::npos);
    }
    // Compared whole: both lines arrive and no newline is added at the end.
    EXPECT_EQ(read_text(home() / "prompt"), "the prompt\nsecond line");
}

TEST_F(FakeCodex, TheOutputBudgetCountsBothStreamsTogether) {
    struct Case {
        const char* mode;
        bool over;
        std::uint64_t out_bytes; // 0: not checked (a flood stopped midway)
        std::uint64_t err_bytes;
    };
    // 262,144 + 262,144 is exactly the budget of 524,288 and passes; one more byte on standard
    // error goes over, though neither stream alone comes near the limit.
    const Case cases[] = {
        {"flood-at-budget", false, 262144, 262144},
        {"flood-over-budget", true, 262144, 262145},
        {"flood-long", true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        mode(c.mode);
        auto outcome = run();
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(outcome->output_budget_exceeded, c.over);
        EXPECT_EQ(outcome->succeeded, !c.over);
        EXPECT_FALSE(outcome->timed_out);
        if (c.out_bytes != 0) {
            EXPECT_EQ(outcome->stdout_capture.bytes, c.out_bytes);
            EXPECT_EQ(outcome->stderr_capture.bytes, c.err_bytes);
            // The digest covers all 262,144 bytes although only the last 4,096 are kept, so
            // hashing the tail alone would fail here.
            EXPECT_EQ(outcome->stdout_capture.sha256, sha256_hex(std::string(c.out_bytes, 'o')));
            EXPECT_EQ(outcome->stderr_capture.tail, std::string(kCodexTailBytes, 'e'));
        } else {
            // Where the stop falls depends on timing, so only a lower bound can be checked.
            EXPECT_GT(outcome->stdout_capture.bytes, kCodexOutputBudget);
        }
    }
}

TEST_F(FakeCodex, DeadlinesExitCodesAndTails) {
    struct Case {
        const char* mode;
        std::chrono::milliseconds deadline;
        bool timed_out;
        const char* tail_end; // how the standard error tail ends
        bool tail_holds_auth;
    };
    // The first case times out through our deadline. The second ends by itself long before its 60
    // seconds and counts as timed out only through its exit code. The last two fail without a
    // timeout.
    const Case cases[] = {
        // TERM ignored: the stop is a kill, at the deadline.
        {"sleep-ignoring-term", 700ms, true, "", false},
        {"exit-124", 60s, true, "", false},
        {"login-at-end", 60s, false, "Please LOGIN again\n", false},
        // "auth" only at the start of a longer stream falls out of the tail.
        {"auth-at-start", 60s, false, "xxxx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        mode(c.mode);
        const auto started = std::chrono::steady_clock::now();
        auto outcome = run(c.deadline);
        // A timeout or a failing exit code is still an outcome with its captures; the error side
        // is for runs that could not be started, waited for or read.
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        // Well under the 60-second deadlines, so a run that only ended at its deadline would fail
        // here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
        EXPECT_FALSE(outcome->succeeded);
        EXPECT_EQ(outcome->timed_out, c.timed_out);
        // An empty tail_end matches any tail, so the first two cases check nothing here.
        EXPECT_TRUE(outcome->stderr_capture.tail.ends_with(c.tail_end));
        EXPECT_LE(outcome->stderr_capture.tail.size(), kCodexTailBytes);
        EXPECT_EQ(outcome->stderr_capture.tail.find("auth") != std::string::npos,
                  c.tail_holds_auth);
    }
}

// A child in its own session is outside the program's process group, so a signal to the group
// would miss it. While it holds the output open, the reader does not see the end of the stream.
TEST_F(FakeCodex, AStopReachesAChildInItsOwnSessionThatHoldsTheOutput) {
    mode("background");
    const auto started = std::chrono::steady_clock::now();
    // Long enough for the script to start its child and write its pid on a
    // loaded machine; the stop must still come from the deadline.
    auto outcome = run(5s);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(outcome->timed_out);
    // Leaves 15 seconds beyond the 5-second deadline for the kill and the joins.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    const pid_t background = std::stoi(read_text(home() / "background.pid"));
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        const std::string stat = read_text("/proc/" + std::to_string(background) + "/stat");
        // In /proc stat the state follows the name in parentheses, so ") Z " is a zombie: already
        // dead, only not yet reaped by its parent. Both that and a missing file count as gone. The
        // loop waits about 4 seconds at most, 200 rounds of 20 ms.
        gone = stat.empty() || stat.find(") Z ") != std::string::npos;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone);
    ::kill(background, SIGKILL);
}

TEST(CodexCommand, FormsEnvironmentsAndDeadline) {
    // "Path" tests the case-blind match, "broken" has no '=' and must vanish, and NO_COLOR=0 must
    // come out as 1. HOME and USER may appear only in the Linux form, WSLENV only in the WSL form.
    const std::vector<std::string> own = {"Path=/a",        "NO_COLOR=0", "HOME=/home/u",
                                          "CODEX_HOME=/c",  "WSLENV=x",   "SECRET_TOKEN=s",
                                          "PROGRAMDATA=/p", "USER=u",     "broken"};
    using Env = std::map<std::string, std::string>;
    EXPECT_EQ(codex_environment("wsl_default", own),
              (Env{{"NO_COLOR", "1"}, {"Path", "/a"}, {"WSLENV", "x"}}));
    EXPECT_EQ(
        codex_environment("windows_native", own),
        (Env{{"CODEX_HOME", "/c"}, {"NO_COLOR", "1"}, {"PROGRAMDATA", "/p"}, {"Path", "/a"}}));
    EXPECT_EQ(codex_environment("linux_native", own), (Env{{"CODEX_HOME", "/c"},
                                                           {"HOME", "/home/u"},
                                                           {"NO_COLOR", "1"},
                                                           {"PROGRAMDATA", "/p"},
                                                           {"Path", "/a"},
                                                           {"USER", "u"}}));

    // The WSL form is built as written, the folder and the limit as
    // arguments, never in the script text; Linux never starts it.
    auto wsl = build_codex_wsl_command("/runs/wsa-1/workspace", 180, own);
    ASSERT_TRUE(wsl.has_value());
    EXPECT_EQ(wsl->program, "wsl.exe");
    EXPECT_EQ(wsl->args,
              (std::vector<std::string>{
                  "--cd", "/runs/wsa-1/workspace", "-e", "sh", "-lc",
                  "exec timeout --signal=TERM --kill-after=5s \"$1\" codex exec --sandbox "
                  "workspace-write --ephemeral --ignore-user-config --ignore-rules "
                  "--skip-git-repo-check --json --cd . -",
                  "kelvanor-workstack-arena", "180s"}));
    EXPECT_EQ(wsl->environment, ProcessCommand::Environment::cleared);
    // The byte 0xFF cannot occur in UTF-8, so this path is refused.
    EXPECT_EQ(build_codex_wsl_command(std::string("/runs/\xff"), 180, own),
              fail("Chemin Workstack Arena non UTF-8."));

    // Known forms that do not run here, an unknown name and an empty one all get the same refusal.
    for (const char* refused : {"wsl_default", "windows_native", "macos", ""}) {
        EXPECT_EQ(build_codex_command("/w", refused, 300, own),
                  fail("Environnement Codex Windows non pris en charge."));
    }
    // 180 s plus the 12 s grace; the largest input must saturate rather than wrap to a short
    // deadline.
    EXPECT_EQ(codex_deadline(180), 192s);
    EXPECT_EQ(codex_deadline(UINT64_MAX), std::chrono::milliseconds::max());
}

TEST(CodexCommand, AProgramThatCannotStartIsWordedForCodex) {
    ProcessCommand command;
    command.program = "/nonexistent/codex";
    auto outcome = wait_codex_with_budget(command, "p", 5s);
    ASSERT_FALSE(outcome.has_value());
    // Only the prefix is compared, because the rest is the system's own reason.
    EXPECT_TRUE(outcome.error().starts_with("Codex CLI ne peut pas demarrer: ")) << outcome.error();
}

} // namespace
} // namespace kelvanor
