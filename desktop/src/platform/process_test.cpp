/*
 * Runs real programs, mostly short /bin/sh scripts, and checks what comes back: exit codes,
 * captured bytes, time-outs, start errors and which processes are still alive. Tests of a complete
 * run go through run_process_with_timeout, mostly by way of run_ok. Tests that act on a live child
 * use ChildProcess::start with a Collected, whose handler appends chunks under a mutex while the
 * test waits for a piece of text. Scripts that leave a process behind print its pid as their first
 * line, which first_line_pid parses and process_ended looks up in /proc.
 */
#include "platform/process.hpp"

#include "core/console_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The amount of one stream a run is expected to keep, and the unit for an input far larger than a
// pipe holds.
constexpr std::size_t kMiB = 1024 * 1024;

// The script travels as a single argument after -c, so it may hold pipes, redirections and $$.
// Fields not set here keep their defaults until a test changes them.
ProcessCommand shell(std::string script) {
    ProcessCommand command;
    command.program = "/bin/sh";
    command.args = {"-c", std::move(script)};
    return command;
}

// "Ok" means that a result came back: non-zero exit codes and time-outs pass through for the
// caller to check. An error is recorded as a test failure, and the caller then goes on with an
// empty ProcessOutput.
ProcessOutput run_ok(ProcessCommand command, std::chrono::nanoseconds limit = 30s) {
    auto out = run_process_with_timeout(std::move(command), limit, "Test");
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error());
    return out.value_or(ProcessOutput{});
}

// A process that is gone, or a zombie nobody reaps yet (the container's first
// process may not reap orphans): either way it no longer runs.
bool process_ended(pid_t pid) {
    // A killed process leaves /proc a moment after the signal, so this polls for up to 10 s
    // instead of looking once.
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        // The file goes away with its process. The process may also end between the open and the
        // read, so a failed getline counts as gone too.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!stat || !std::getline(stat, line)) {
            return true;
        }
        // The name may itself contain ')', so the last one is taken; the state letter stands two
        // places after it. In "42 (sleep) Z 1" the ')' is at index 9 and the Z at 11.
        const auto after_name = line.rfind(')');
        if (after_name != std::string::npos && line.size() > after_name + 2 &&
            line[after_name + 2] == 'Z') {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The text must begin with a number, as stoi throws otherwise; scripts therefore echo $! before
// anything else on standard output.
pid_t first_line_pid(const std::string& text) {
    return std::stoi(text.substr(0, text.find('\n')));
}

// Appends whole patterns until the size is reached, then cuts the excess: "abc" at size 4 grows to
// "abcabc" and ends as "abca". The pattern must not be empty, or the loop would make no progress.
std::string repeated(std::string_view pattern, std::size_t size) {
    std::string out;
    out.reserve(size + pattern.size());
    while (out.size() < size) {
        out.append(pattern);
    }
    out.resize(size);
    return out;
}

TEST(ProcessRunner, KeepsTheFirstMebibyteOfAFloodAndDrainsTheRest) {
    // 3 MiB on one stream while the other stays silent: both pipes must be
    // read at once, or the child blocks and the run never ends.
    const std::string flood = "yes 0123456789abcdef | head -c 3145728";
    // yes adds a newline, which makes 17 bytes a line. 1 MiB is 61680 such lines plus 16 bytes, so
    // the kept part stops just before a newline: the cut follows bytes, not lines.
    const std::string expected = repeated("0123456789abcdef\n", kMiB);

    auto out = run_ok(shell(flood));
    // The status of a pipeline is that of its last command: yes dies on the broken pipe once head
    // has enough, but head ends with 0.
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_FALSE(out.timed_out);
    EXPECT_EQ(out.stdout_bytes.size(), kMiB);
    EXPECT_TRUE(out.stdout_bytes == expected);
    EXPECT_TRUE(out.stderr_bytes.empty());

    // The redirection is appended to head, the end of the pipeline, so the same flood now arrives
    // on standard error.
    auto err = run_ok(shell(flood + " >&2"));
    EXPECT_EQ(err.exit_code, 0);
    EXPECT_TRUE(err.stdout_bytes.empty());
    EXPECT_TRUE(err.stderr_bytes == expected);
}

// A non-zero exit and a death by signal are results, not errors. The signal case follows the
// shell's convention: SIGTERM is 15, so the code is 143.
TEST(ProcessRunner, ReportsExitCodesAndOutputWithoutError) {
    struct Case {
        const char* script;
        int exit_code;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"printf ok", 0, "ok", ""},
        {"printf partial; printf oops >&2; exit 3", 3, "partial", "oops"},
        // Killed by someone else than the runner: not a time-out.
        {"kill -TERM $$", 128 + SIGTERM, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto out = run_ok(shell(c.script));
        EXPECT_EQ(out.exit_code, c.exit_code);
        EXPECT_FALSE(out.timed_out);
        EXPECT_EQ(out.stdout_bytes, c.out);
        EXPECT_EQ(out.stderr_bytes, c.err);
    }
}

// A bare name, a full path and a working folder that do not exist give the same message, built
// from the label given by the caller. In the last case the program exists, so the folder alone
// makes the start fail.
TEST(ProcessRunner, ProgramsThatCannotStartAreErrors) {
    struct Case {
        std::string program;
        std::optional<std::filesystem::path> cwd;
    };
    const Case cases[] = {
        {"kelvanor-no-such-program", std::nullopt},
        {"/nonexistent/folder/tool", std::nullopt},
        {"/bin/true", std::filesystem::path("/nonexistent/folder")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ProcessCommand command;
        command.program = c.program;
        command.cwd = c.cwd;
        auto out = run_process_with_timeout(command, 5s, "Detection GPU");
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error(), "Impossible de lancer Detection GPU: No such file or directory");
    }
}

TEST(ProcessRunner, KillsTheWholeGroupAtTheLimitAndKeepsEarlierOutput) {
    // The shell waits on a grandchild that holds both pipes: killing the
    // shell alone would leave the readers blocked until the grandchild ends.
    const auto started = Clock::now();
    // $! is the grandchild's pid. It is printed before the wait, so it is among the output kept
    // from before the kill.
    auto out = run_ok(shell("sleep 60 & echo $!; printf started >&2; wait"), 1s);
    const auto elapsed = Clock::now() - started;

    EXPECT_TRUE(out.timed_out);
    // A child killed at the limit is reported with code 1, not with 128 + SIGKILL; timed_out tells
    // it from a program that itself exited with 1.
    EXPECT_EQ(out.exit_code, 1);
    EXPECT_GE(elapsed, 1s);
    // Far below the 60 s of the sleeper, so a call that had waited for the grandchild would fail
    // here.
    EXPECT_LT(elapsed, 20s);
    EXPECT_EQ(out.stderr_bytes, "started");
    ASSERT_FALSE(out.stdout_bytes.empty());
    EXPECT_TRUE(process_ended(first_line_pid(out.stdout_bytes)));
}

TEST(ProcessRunner, AProcessOutsideTheGroupHoldingThePipeDoesNotHoldTheCall) {
    // The child ends at once, but a process it moved into its own session
    // keeps the write end: the readers are stopped after a bound.
    const auto started = Clock::now();
    // The pause lets the sleeper leave the group before the shell ends.
    auto out = run_ok(shell("setsid sleep 60 & echo $!; sleep 0.3"), 30s);
    const auto elapsed = Clock::now() - started;
    // The sleeper outlives the call by design, so the test has to end it by its pid. Without job
    // control the background child leads no group, so setsid replaces it without a fork and $!
    // stays the sleeper's pid.
    const pid_t escaped = first_line_pid(out.stdout_bytes);
    ::kill(escaped, SIGKILL);

    EXPECT_FALSE(out.timed_out);
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_LT(elapsed, 20s);
}

// A limit of zero is a deadline already reached, not the absence of one.
TEST(ProcessRunner, ZeroLimitKillsARunningChild) {
    auto out = run_ok(shell("sleep 30"), 0s);
    EXPECT_TRUE(out.timed_out);
    EXPECT_EQ(out.exit_code, 1);
}

TEST(ProcessRunner, ZeroLimitNeverReportsAKillForAChildThatEndedOnItsOwn) {
    // Whether `true` has ended by the first status query is a race; both
    // outcomes must be coherent.
    for (int i = 0; i < 20; ++i) {
        auto out = run_ok(shell("exit 0"), 0s);
        // A run marked as timed out may carry the code of a kill; without that mark the code must
        // be the child's own 0.
        if (!out.timed_out) {
            EXPECT_EQ(out.exit_code, 0);
        }
    }
}

TEST(ProcessRunner, StandardInputIsEmptyUnlessBytesAreGiven) {
    // `cat` on an inherited terminal or pipe would wait for its limit.
    auto empty = run_ok(shell("cat"), 20s);
    EXPECT_FALSE(empty.timed_out);
    EXPECT_EQ(empty.exit_code, 0);
    EXPECT_TRUE(empty.stdout_bytes.empty());

    // Every byte value, more than a pipe holds: writer and readers must run
    // together or the child and the writer block on each other.
    std::string bytes;
    // 300 KiB is well above the usual 64 KiB of a Linux pipe. As 7 is odd, a block of 256 bytes
    // holds each value once, and i / 256 shifts the next block by one: it starts with 0 at i = 0
    // and with 1 at i = 256, so a lost or swapped neighbour shows.
    for (int i = 0; i < 300 * 1024; ++i) {
        bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));
    }
    ProcessCommand echo = shell("cat");
    echo.stdin_bytes = bytes;
    auto echoed = run_ok(echo, 20s);
    EXPECT_EQ(echoed.exit_code, 0);
    EXPECT_TRUE(echoed.stdout_bytes == bytes);
}

TEST(ProcessRunner, AChildThatIgnoresItsInputDoesNotHurtTheCaller) {
    // The write into a closed pipe must neither kill this process with
    // SIGPIPE nor block the run.
    ProcessCommand command = shell("exit 4");
    // Too much for the pipe to take in, so part of the input is still unwritten when the child
    // exits.
    command.stdin_bytes = std::string(2 * kMiB, 'x');
    auto out = run_ok(command, 20s);
    EXPECT_EQ(out.exit_code, 4);
    EXPECT_FALSE(out.timed_out);
}

TEST(ProcessRunner, EnvironmentAndFolderAreTheCallers) {
    ::setenv("KELVANOR_TEST_INHERITED", "kept", 1);
    ::setenv("KELVANOR_TEST_REMOVED", "present", 1);
    // ${NAME-unset} prints "unset" for a missing variable but nothing for an empty one, so the
    // test can tell removal from emptying.
    ProcessCommand command =
        shell("printf '%s|%s|%s|' \"$KELVANOR_TEST_INHERITED\" \"${KELVANOR_TEST_REMOVED-unset}\" "
              "\"$KELVANOR_TEST_SET\"; pwd");
    // The value holds characters a shell would act on; it must arrive as plain text.
    command.env_set = {{"KELVANOR_TEST_SET", "a b;$(x)"}};
    command.env_unset = {"KELVANOR_TEST_REMOVED"};
    command.cwd = std::filesystem::temp_directory_path();
    auto out = run_ok(command);
    // The temporary folder may be reached through a symbolic link, while pwd in the child gives
    // the resolved path.
    const auto folder = std::filesystem::canonical(std::filesystem::temp_directory_path());
    EXPECT_EQ(out.stdout_bytes, "kept|unset|a b;$(x)|" + folder.string() + "\n");
    ::unsetenv("KELVANOR_TEST_INHERITED");
    ::unsetenv("KELVANOR_TEST_REMOVED");
}

// The variable set here stands for whatever this process happens to have in its environment: the
// exact comparison below fails if it, or anything else, reaches the child.
TEST(ProcessRunner, AClearedEnvironmentPassesOnlyWhatTheCallerSets) {
    ::setenv("KELVANOR_TEST_SECRET", "do-not-pass", 1);
    struct Case {
        const char* name;
        std::map<std::string, std::string> set;
        const char* program; // found on the child's own PATH, or /usr/bin:/bin
        std::string expected;
    };
    const Case cases[] = {
        {"own PATH",
         {{"PATH", "/usr/bin:/bin"}, {"NO_COLOR", "1"}},
         "env",
         "NO_COLOR=1\nPATH=/usr/bin:/bin\n"},
        {"nothing set", {}, "env", ""},
        // The lookup never falls back to our PATH: a folder only we list stays unseen.
        {"PATH without the program", {{"PATH", "/nonexistent"}}, "env", "<start failed>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessCommand command;
        // env is started directly: a shell in between could add variables of its own, such as PWD,
        // to the list.
        command.program = c.program;
        command.environment = ProcessCommand::Environment::cleared;
        command.env_set = c.set;
        auto out = run_process_with_timeout(command, 20s, "Test");
        // A marker of the table, not text a program prints: the case expects an error and has no
        // output to compare.
        if (std::string_view(c.expected) == "<start failed>") {
            EXPECT_FALSE(out.has_value());
            continue;
        }
        ASSERT_TRUE(out.has_value()) << out.error();
        // The order in which env lists its variables is no part of the contract, so the lines are
        // sorted before they are compared.
        std::string sorted = out->stdout_bytes;
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < sorted.size();) {
            const auto end = sorted.find('\n', at);
            // Takes the line with its newline, which env writes after each variable. For
            // "B=1\nA=2\n" the first end is 3, so four characters are taken and the next line
            // starts at 4.
            lines.push_back(sorted.substr(at, end - at + 1));
            at = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        std::string joined;
        for (const auto& line : lines) {
            joined += line;
        }
        EXPECT_EQ(joined, c.expected);
    }
    ::unsetenv("KELVANOR_TEST_SECRET");
}

// The program exists only below the folder given as cwd, so "./bin/tool" is found only if the path
// is resolved after the change of folder. The pid in the name keeps parallel runs of the tests
// apart.
TEST(ProcessRunner, ARelativeProgramPathIsTakenInTheChildsFolder) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("kelvanor-run-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "bin");
    // The temporary stream closes at the end of this statement. That has to come before the run,
    // since Linux refuses to execute a file still open for writing.
    std::ofstream(folder / "bin" / "tool") << "#!/bin/sh\nprintf here\n";
    std::filesystem::permissions(folder / "bin" / "tool", std::filesystem::perms(0755));
    ProcessCommand command;
    command.program = "./bin/tool";
    command.cwd = folder;
    auto out = run_ok(command);
    EXPECT_EQ(out.stdout_bytes, "here");
    std::filesystem::remove_all(folder);
}

TEST(ProcessRunner, ArgumentsReachTheProgramUnchanged) {
    ProcessCommand command;
    command.program = "printf";
    // printf repeats its format for the arguments left over, so four of them give four bars, the
    // last after an empty string. "-n" and "$(echo no)" would change if anything parsed them on
    // the way.
    command.args = {"%s|", "-n", "$(echo no)", "two words", ""};
    auto out = run_ok(command);
    EXPECT_EQ(out.stdout_bytes, "-n|$(echo no)|two words||");
}

TEST(ProcessRunner, CapturedBytesDecodeAsConsoleText) {
    struct Case {
        const char* script;
        std::optional<std::string> text;
    };
    // The doubled backslash leaves the octal escape for the child's printf to turn into a byte.
    // The first case is "hi" as two-byte little-endian characters without a byte-order mark.
    const Case cases[] = {
        {"printf 'h\\000i\\000'", "hi"},
        {"printf '\\377\\376h\\000'", "\xEF\xBB\xBFh"},      // byte-order mark kept
        {"printf 'caf\\303\\251\\r\\n'", "caf\xC3\xA9\r\n"}, // UTF-8, line end kept
        {"printf '\\377\\376\\375'", std::nullopt},          // invalid, odd length
        {"printf 'a\\000b\\000c'", "ab"},                    // odd last byte dropped
        {"true", std::nullopt},                              // no bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto out = run_ok(shell(c.script));
        // A run that printed nothing decodes to no value at all, not to an empty text.
        EXPECT_EQ(decode_process_output(out.stdout_bytes), c.text);
    }
}

TEST(ProcessRunner, InheritedDescriptorsArePlacedAndNothingElseLeaks) {
    // The parent speaks to the child over two pipes it finds at 3 and 4, as a
    // browser's debugging pipe does; a descriptor this process left without
    // close-on-exec (a library's, a concurrent run's) must not reach it.
    int to_child[2];
    int from_child[2];
    ASSERT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
    // F_DUPFD gives the lowest free number from 40 up and leaves close-on-exec off, so this copy
    // would survive an ordinary exec.
    const int leaked = ::fcntl(to_child[0], F_DUPFD, 40);
    ASSERT_GE(leaked, 40);
    // Four bytes fit in the pipe before anyone reads it. The write end is closed right after,
    // because tr sees the end of its input only once no writer is left.
    ASSERT_EQ(::write(to_child[1], "ping", 4), 4);
    ::close(to_child[1]);

    // tr answers over the two placed descriptors, then the loop prints each number from 5 to 64
    // that is open in the shell, a range that includes the copy made above. The final true keeps a
    // failed last test from becoming the exit code.
    ProcessCommand command = shell("tr a-z A-Z <&3 >&4; n=5; while [ $n -le 64 ]; do "
                                   "[ -e /proc/$$/fd/$n ] && echo open $n; n=$((n+1)); done; true");
    // Pairs of a descriptor here and its number in the child.
    command.inherited = {{to_child[0], 3}, {from_child[1], 4}};
    auto child = run_process_with_timeout(command, 20s, "Test");
    ::close(to_child[0]);
    ::close(from_child[1]);
    ::close(leaked);
    ASSERT_TRUE(child.has_value()) << child.error();
    // One line here would name a descriptor that leaked.
    EXPECT_EQ(child->stdout_bytes, "");
    char reply[16] = {};
    // The child has ended, so its answer already waits in the pipe; the zeroed buffer ends the
    // string after it.
    EXPECT_EQ(::read(from_child[0], reply, sizeof reply), 4);
    EXPECT_EQ(std::string(reply), "PING");
    ::close(from_child[0]);
}

TEST(ProcessRunner, InheritedDescriptorsNeedDistinctTargetsAboveTheStandardStreams) {
    // In turn: a target among the standard streams, one target used twice, and a source that is no
    // descriptor. Each must be refused as a whole with an error, before the script runs.
    const std::vector<std::vector<InheritedDescriptor>> refused = {
        {{0, 2}},
        {{0, 3}, {1, 3}},
        {{-1, 3}},
    };
    for (const auto& inherited : refused) {
        ProcessCommand command = shell("true");
        command.inherited = inherited;
        auto out = run_process_with_timeout(command, 20s, "Test");
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error(), "Impossible de lancer Test: Invalid argument");
    }
}

TEST(FindProgram, FindsExecutablesOnPathOnly) {
    const auto plain =
        std::filesystem::temp_directory_path() / ("kelvanor-plain-" + std::to_string(::getpid()));
    std::ofstream(plain) << "not a program";
    std::filesystem::permissions(plain, std::filesystem::perms(0644));
    // The file exists but has no execute bit, so a full path alone is not enough.
    EXPECT_FALSE(find_program(plain.string()).has_value());
    std::filesystem::remove(plain);

    EXPECT_TRUE(find_program("sh").has_value());
    EXPECT_EQ(find_program("/bin/sh"), std::filesystem::path("/bin/sh"));
    EXPECT_FALSE(find_program("kelvanor-no-such-program").has_value());
    EXPECT_FALSE(find_program("/bin").has_value()); // a folder
    EXPECT_FALSE(find_program("").has_value());
}

// kill(2) addresses a group by its negated id: 0 would mean the caller's own group, 1 would become
// -1, every process it may signal, and -5 would become the single process 5.
TEST(KillProcessGroup, RefusesIdsThatWouldReachEveryoneOrOurselves) {
    EXPECT_FALSE(kill_process_group(0, 0));
    EXPECT_FALSE(kill_process_group(1, 0));
    EXPECT_FALSE(kill_process_group(-5, 0));
}

// Collects the chunks of a ChildProcess and lets the test wait for text.
struct Collected {
    // Held while the strings grow and while they are searched, since chunks arrive while the
    // test's own thread is busy waiting.
    std::mutex mutex;
    std::condition_variable changed;
    std::string out;
    std::string err;
    // Compared with the chunk size that a test passes to start.
    std::size_t largest_chunk = 0;

    // The handler keeps a pointer to this object, so the object must outlive the child; the tests
    // declare it before the child, which is therefore destroyed first.
    ChildProcess::ChunkHandler handler() {
        return [this](ChildProcess::Stream stream, std::string_view chunk) {
            std::lock_guard lock(mutex);
            largest_chunk = std::max(largest_chunk, chunk.size());
            (stream == ChildProcess::Stream::out ? out : err).append(chunk);
            changed.notify_all();
        };
    }
    bool wait_for_out(std::string_view needle) {
        std::unique_lock lock(mutex);
        // Searches the whole text after each chunk, so a needle split over two chunks is still
        // found. False means that 20 s passed without it.
        return changed.wait_for(lock, 20s, [&] { return out.find(needle) != std::string::npos; });
    }
};

// Order is checked within each stream alone; how the two interleave is left open.
TEST(ChildProcess, DeliversBothStreamsInOrder) {
    Collected seen;
    auto child = ChildProcess::start(
        shell("i=0; while [ $i -lt 2000 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done"),
        "Test", seen.handler(), 512);
    ASSERT_TRUE(child.has_value()) << child.error();
    auto code = child->wait();
    ASSERT_TRUE(code.has_value()) << code.error();
    EXPECT_EQ(*code, 0);
    // The limit passed to start bounds a single call of the handler, not the output.
    EXPECT_LE(seen.largest_chunk, 512u);

    std::string expected_out;
    std::string expected_err;
    for (int i = 0; i < 2000; ++i) {
        expected_out += "out" + std::to_string(i) + "\n";
        expected_err += "err" + std::to_string(i) + "\n";
    }
    std::lock_guard lock(seen.mutex);
    EXPECT_TRUE(seen.out == expected_out);
    EXPECT_TRUE(seen.err == expected_err);
}

TEST(ChildProcess, AReadLimitClosesThatStreamOnlyAndTheWriterSeesIt) {
    struct Case {
        std::size_t out_limit;
        // Empty means that the length alone is checked, as for the limit of 24577 bytes, which
        // ends one byte into a fourth chunk of 8192.
        std::string expected_out;
    };
    // `yes` floods standard output: past the limit its writes fail and it
    // ends on the broken pipe, while standard error is read to its end.
    for (const Case& c : {Case{0, ""}, Case{5, "y\ny\ny"}, Case{8192 * 3 + 1, ""}}) {
        SCOPED_TRACE(c.out_limit);
        Collected seen;
        // "after" can appear only if yes has ended and the shell is still able to write to
        // standard error, so it proves both halves of the test's name.
        ProcessCommand command = shell("echo first >&2; yes; echo after >&2");
        command.stdout_read_limit = c.out_limit;
        auto child = ChildProcess::start(std::move(command), "Test", seen.handler(), 8192);
        ASSERT_TRUE(child.has_value()) << child.error();
        auto code = child->wait();
        ASSERT_TRUE(code.has_value()) << code.error();
        std::lock_guard lock(seen.mutex);
        ASSERT_EQ(seen.out.size(), c.out_limit);
        if (!c.expected_out.empty()) {
            EXPECT_EQ(seen.out, c.expected_out);
        }
        EXPECT_EQ(seen.err, "first\nafter\n");
    }
}

TEST(ChildProcess, KillGroupEndsTheChildAndItsChildren) {
    Collected seen;
    auto child =
        ChildProcess::start(shell("sleep 60 & echo $!; echo ready; wait"), "Test", seen.handler());
    ASSERT_TRUE(child.has_value()) << child.error();
    // The child leads its own group, which lets one signal reach it and its children without
    // touching this process.
    EXPECT_EQ(child->process_group(), child->pid());
    // "ready" follows the pid, so the grandchild exists and its pid line is complete before the
    // kill.
    ASSERT_TRUE(seen.wait_for_out("ready"));

    // Cancel comes from another thread than the one waiting.
    std::thread cancel([&] { child->kill_group(); });
    const auto started = Clock::now();
    auto ending = child->wait_until(Clock::now() + 20s);
    cancel.join();
    ASSERT_TRUE(ending.has_value()) << ending.error();
    EXPECT_EQ(ending->exit_code, 1);
    // A kill by the caller is neither the deadline nor a stop asked by a tick, so the end counts
    // as exited although the code is that of a killed child.
    EXPECT_EQ(ending->end, ChildProcess::End::exited);
    EXPECT_LT(Clock::now() - started, 20s);
    // Reaped: later waits answer the same code, later kills do nothing.
    child->kill_group();
    EXPECT_EQ(child->wait().value(), 1);

    std::lock_guard lock(seen.mutex);
    EXPECT_TRUE(process_ended(first_line_pid(seen.out)));
}

TEST(ChildProcess, WaitUntilEndsAtTheDeadlineOrWhenTheTickAsks) {
    struct Case {
        const char* name;
        std::chrono::milliseconds deadline_in;
        int stop_at_tick; // 0: never
        ChildProcess::End end;
    };
    const Case cases[] = {
        {"deadline", 300ms, 0, ChildProcess::End::deadline},
        {"tick asks to stop", 20s, 3, ChildProcess::End::stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collected seen;
        auto child = ChildProcess::start(shell("sleep 60 & echo $!; wait"), "Test", seen.handler());
        ASSERT_TRUE(child.has_value()) << child.error();
        ASSERT_TRUE(seen.wait_for_out("\n"));
        int ticks = 0;
        const auto started = Clock::now();
        auto ending = child->wait_until(started + c.deadline_in, 10ms, [&] {
            // The count is raised before it is compared, so it starts at 1 and a stop_at_tick of 0
            // never matches. In the second case the third call stops the wait.
            return ++ticks == c.stop_at_tick ? ChildProcess::Tick::stop
                                             : ChildProcess::Tick::keep_waiting;
        });
        ASSERT_TRUE(ending.has_value()) << ending.error();
        EXPECT_EQ(ending->end, c.end);
        EXPECT_EQ(ending->exit_code, 1);
        EXPECT_LT(Clock::now() - started, 15s);
        if (c.stop_at_tick) {
            // The tick must not be called again once it has asked to stop.
            EXPECT_EQ(ticks, c.stop_at_tick);
        }
        std::lock_guard lock(seen.mutex);
        EXPECT_TRUE(process_ended(first_line_pid(seen.out)));
    }
}

TEST(ChildProcess, WhatTheLeaderLeavesInItsGroupEndsWithIt) {
    // The leader exits normally at once; its grandchild would sleep on and
    // keep the pipes open. The exit code stays the leader's own.
    for (const char* leftover : {"sleep 3602 &", "( sleep 3602 ) &"}) {
        SCOPED_TRACE(leftover);
        Collected seen;
        // $! is the background job itself: sleep in the first case, the subshell started for it in
        // the second.
        auto child = ChildProcess::start(shell(std::string(leftover) + " echo $!; exit 0"), "Test",
                                         seen.handler());
        ASSERT_TRUE(child.has_value()) << child.error();
        // The leftover would sleep for an hour, so a wait that hung on its open pipes would reach
        // this deadline and not report exited.
        auto ending = child->wait_until(Clock::now() + 60s);
        ASSERT_TRUE(ending.has_value()) << ending.error();
        EXPECT_EQ(ending->end, ChildProcess::End::exited);
        EXPECT_EQ(ending->exit_code, 0);
        std::lock_guard lock(seen.mutex);
        EXPECT_TRUE(process_ended(first_line_pid(seen.out)));
    }
}

TEST(ChildProcess, DestroyingARunningChildKillsAndReapsIt) {
    Collected seen;
    pid_t pid = 0;
    {
        // exec turns the shell into the sleeper, so the saved pid is the one process to look for.
        // The end of this block destroys the child while it still runs.
        auto child =
            ChildProcess::start(shell("echo ready; exec sleep 60"), "Test", seen.handler());
        ASSERT_TRUE(child.has_value()) << child.error();
        pid = child->pid();
        ASSERT_TRUE(seen.wait_for_out("ready"));
    }
    // Reaped by us: not even a zombie is left.
    EXPECT_EQ(::kill(pid, 0), -1);
}

// start itself reports the failed launch, so the caller gets an error and no child to wait for.
TEST(ChildProcess, StartFailsForAMissingProgram) {
    ProcessCommand command;
    command.program = "kelvanor-no-such-program";
    auto child = ChildProcess::start(command, "Ollama", {});
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), "Impossible de lancer Ollama: No such file or directory");
}

} // namespace
} // namespace kelvanor
