/*
 * Builds the Codex CLI command lines and runs one of them under an output budget and a deadline.
 * The builders turn a workspace and the caller's variables into a ProcessCommand whose environment
 * has passed an allow-list; wait_codex_with_budget then starts it with the prompt on standard
 * input. Two reader threads hand their chunks to one shared CodexOutputCapture, while the waiting
 * thread polls its atomic over-budget flag and stops the run once that is set. The digests, tails
 * and byte counts are plain fields, so they are read only after the wait has joined the readers.
 */
#include "workstack_arena/codex_supervision.hpp"

#include "core/console_text.hpp"
#include "core/sha256.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <utility>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// HOME and CODEX_HOME are absent, so a WSL run is not given the caller's values for them.
constexpr std::array<std::string_view, 15> kWslAllowList = {
    "PATH",         "PATHEXT", "SYSTEMROOT",  "WINDIR",    "COMSPEC",
    "TEMP",         "TMP",     "USERPROFILE", "HOMEDRIVE", "HOMEPATH",
    "LOCALAPPDATA", "APPDATA", "LANG",        "LC_ALL",    "WSLENV",
};
// Also the base list for "linux_native", which adds kLinuxAdditions to it.
constexpr std::array<std::string_view, 16> kWindowsAllowList = {
    "PATH",        "PATHEXT",     "SYSTEMROOT", "WINDIR",   "COMSPEC",      "TEMP",
    "TMP",         "USERPROFILE", "HOMEDRIVE",  "HOMEPATH", "LOCALAPPDATA", "APPDATA",
    "PROGRAMDATA", "CODEX_HOME",  "LANG",       "LC_ALL",
};
constexpr std::array<std::string_view, 3> kLinuxAdditions = {"HOME", "USER", "LOGNAME"};

// kWslScript spells the same eleven words after `codex`, so a flag changed here alone changes only
// the native form. "--cd ." is relative to command.cwd, and the last "-" leaves the prompt to
// standard input.
constexpr std::array<std::string_view, 11> kCodexWords = {
    "exec",
    "--sandbox",
    "workspace-write",
    "--ephemeral",
    "--ignore-user-config",
    "--ignore-rules",
    "--skip-git-repo-check",
    "--json",
    "--cd",
    ".",
    "-",
};

// `sh -lc` takes the argument after the script as $0 and the next as $1, so
// build_codex_wsl_command passes a name first and the duration second. `exec` puts timeout in the
// shell's place.
constexpr std::string_view kWslScript =
    "exec timeout --signal=TERM --kill-after=5s \"$1\" codex exec --sandbox workspace-write "
    "--ephemeral --ignore-user-config --ignore-rules --skip-git-repo-check --json --cd . -";

constexpr std::string_view kUnsupported = "Environnement Codex Windows non pris en charge.";

// Folds A to Z only, whatever the locale. The size test must come first: std::equal reads as many
// characters from b as a has.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

template <std::size_t N>
bool listed(std::string_view name, const std::array<std::string_view, N>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](std::string_view entry) { return ascii_iequal(name, entry); });
}

// One stream's hash, count and tail, written only by its reader thread and
// read by the waiting thread after the joins.
struct StreamCapture {
    Sha256Stream hash;
    std::uint64_t bytes = 0;
    std::string tail;
    // Set when take threw: hash, count and tail may then disagree, so the stream takes no more
    // chunks and the run is reported as failed.
    bool interrupted = false;

    void take(std::string_view chunk) {
        hash.update(chunk);
        bytes = chunk.size() > std::numeric_limits<std::uint64_t>::max() - bytes
                    ? std::numeric_limits<std::uint64_t>::max()
                    : bytes + chunk.size();
        // Append first, then cut from the front: with 4,096 bytes kept and 1,000 arriving, the
        // tail grows to 5,096 and loses its oldest 1,000.
        tail.append(chunk);
        if (tail.size() > kCodexTailBytes) {
            tail.erase(0, tail.size() - kCodexTailBytes);
        }
    }

    // Call after the last take. The cut in the tail falls on a byte, perhaps inside a character,
    // so lossy_utf8 makes the text valid; bytes still counts the raw stream, not the tail.
    CodexStreamCapture finish() {
        const auto digest = hash.finish();
        return {to_lower_hex(digest.data(), digest.size()), lossy_utf8(tail), bytes};
    }
};

// Compares before adding, so the sum itself cannot wrap.
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The process layer words its failures with the label; the run words them
// its own way and keeps the system's reason.
std::string reworded(const std::string& error) {
    // The prefixes contain the "Codex CLI" label that wait_codex_with_budget gives to
    // ChildProcess::start. If the label or a prefix changes on one side only, nothing matches and
    // the message passes through unchanged.
    static const std::array<std::pair<std::string_view, std::string_view>, 3> forms = {{
        {"Impossible de lancer Codex CLI: ", "Codex CLI ne peut pas demarrer: "},
        {"Codex CLI illisible: ", "Etat Codex illisible: "},
        {"Fin Codex CLI indisponible: ", "Arret Codex impossible: "},
    }};
    for (const auto& [from, to] : forms) {
        if (error.starts_with(from)) {
            return std::string(to) + error.substr(from.size());
        }
    }
    return error;
}

} // namespace

// Both readers share the counter and the flag; each has its own capture.
struct CodexOutputCapture::Cells {
    // Bytes over both streams, including chunks that an interrupted capture did not keep.
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> over_budget{false};
    std::array<StreamCapture, 2> streams;
};

CodexOutputCapture::CodexOutputCapture() : cells_(std::make_unique<Cells>()) {}
// Defined here because unique_ptr needs the complete Cells type to delete it, and the header only
// declares it.
CodexOutputCapture::~CodexOutputCapture() = default;

void CodexOutputCapture::take(ChildProcess::Stream stream, std::string_view chunk) {
    StreamCapture& into = cells_->streams[stream == ChildProcess::Stream::out ? 0 : 1];
    if (!into.interrupted) {
        // An exception from hashing or appending stays here instead of reaching the reader that
        // called; the flag carries the failure to the waiting thread.
        try {
            into.take(chunk);
        } catch (...) {
            into.interrupted = true;
        }
    }
    // fetch_add returns the total before this chunk, so concurrent readers each see a distinct
    // running sum. From 524,000, two chunks of 200 give 524,200, within the budget of 524,288,
    // then 524,400, which sets the flag. Exactly 524,288 is still allowed.
    const std::uint64_t before = cells_->total.fetch_add(chunk.size());
    if (saturating_sum(before, chunk.size()) > kCodexOutputBudget) {
        cells_->over_budget.store(true);
    }
}

bool CodexOutputCapture::over_budget() const {
    return cells_->over_budget.load();
}

bool CodexOutputCapture::interrupted(ChildProcess::Stream stream) const {
    return cells_->streams[stream == ChildProcess::Stream::out ? 0 : 1].interrupted;
}

CodexStreamCapture CodexOutputCapture::finish(ChildProcess::Stream stream) {
    return cells_->streams[stream == ChildProcess::Stream::out ? 0 : 1].finish();
}

std::map<std::string, std::string> codex_environment(std::string_view environment,
                                                     const std::vector<std::string>& own) {
    std::map<std::string, std::string> kept;
    for (const auto& entry : own) {
        const std::size_t equals = entry.find('=');
        // Entries without '=' or with an empty name are dropped.
        if (equals == std::string::npos || equals == 0) {
            continue;
        }
        // The allow-lists are pure ASCII, so a name in which bytes had to be replaced cannot
        // match.
        const std::string name = lossy_utf8(std::string_view(entry).substr(0, equals));
        // Any name other than "wsl_default" and "linux_native" gets the plain Windows list;
        // refusing unknown forms is left to build_codex_command.
        const bool allowed = environment == "wsl_default" ? listed(name, kWslAllowList)
                                                          : listed(name, kWindowsAllowList) ||
                                                                (environment == "linux_native" &&
                                                                 listed(name, kLinuxAdditions));
        if (allowed) {
            // The key keeps the caller's spelling: "Path=/a" stays "Path". Of two entries spelled
            // alike the later wins, and the value is everything after the first '='.
            kept[name] = entry.substr(equals + 1);
        }
    }
    kept["NO_COLOR"] = "1";
    return kept;
}

Result<ProcessCommand> build_codex_wsl_command(const std::filesystem::path& workspace,
                                               std::uint64_t max_duration_seconds,
                                               const std::vector<std::string>& own) {
    const std::string& folder = workspace.native();
    // Checked before the folder becomes an argument; nothing is built for a path that fails.
    if (!is_valid_utf8(folder)) {
        return fail("Chemin Workstack Arena non UTF-8.");
    }
    ProcessCommand command;
    command.program = "wsl.exe";
    // The folder and the duration are arguments of the script, never part
    // of its text.
    command.args = {"--cd",
                    folder,
                    "-e",
                    "sh",
                    "-lc",
                    std::string(kWslScript),
                    "kelvanor-workstack-arena",
                    std::to_string(max_duration_seconds) + "s"};
    command.environment = ProcessCommand::Environment::cleared;
    command.env_set = codex_environment("wsl_default", own);
    return command;
}

Result<ProcessCommand> build_codex_command(const std::filesystem::path& workspace,
                                           std::string_view environment,
                                           std::uint64_t max_duration_seconds,
                                           const std::vector<std::string>& own) {
    (void)max_duration_seconds; // the native form has only the program's deadline
    if (environment != "linux_native") {
        return fail(std::string(kUnsupported));
    }
    ProcessCommand command;
    command.program = "codex";
    command.args.assign(kCodexWords.begin(), kCodexWords.end());
    command.cwd = workspace;
    command.environment = ProcessCommand::Environment::cleared;
    command.env_set = codex_environment(environment, own);
    return command;
}

std::chrono::milliseconds codex_deadline(std::uint64_t max_duration_seconds) {
    constexpr std::uint64_t kGraceMs = 12000;
    const auto max_ms = static_cast<std::uint64_t>(std::chrono::milliseconds::max().count());
    // The bound is tested before multiplying, so neither the product nor the added grace can
    // overflow: 180 gives 180,000 + 12,000 = 192,000 ms.
    const std::uint64_t ms = max_duration_seconds > (max_ms - kGraceMs) / 1000
                                 ? max_ms
                                 : max_duration_seconds * 1000 + kGraceMs;
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));
}

Result<CodexRunOutcome> wait_codex_with_budget(ProcessCommand command, std::string prompt,
                                               std::chrono::milliseconds deadline) {
    // Taken before the start, so launching counts towards both the deadline and the reported
    // duration.
    const auto started = ChildProcess::Clock::now();
    command.stdin_bytes = std::move(prompt);
    // The agent runs outside the sandbox: whatever it leaves behind, in its
    // group or not, must end with it, not read the machine after the run.
    command.kill_scope = ProcessCommand::KillScope::descendants;

    // The callback holds its own reference, so the capture outlives an early return for as long as
    // a callback could still write to it.
    auto capture = std::make_shared<CodexOutputCapture>();
    auto on_chunk = [capture](ChildProcess::Stream stream, std::string_view chunk) {
        capture->take(stream, chunk);
    };
    // A read error only ends that stream: what was read so far counts.
    auto child = ChildProcess::start(std::move(command), "Codex CLI", on_chunk, kCodexTailBytes,
                                     [](ChildProcess::Stream, const std::string&) {});
    if (!child) {
        return fail(reworded(child.error()));
    }
    const auto limit = deadline > ChildProcess::Clock::time_point::max() - started
                           ? ChildProcess::Clock::time_point::max()
                           : started + deadline;
    // The readers only raise the flag; the stop is decided here at a poll, so a flood can run past
    // the budget before it ends.
    auto ending = child->wait_until(limit, ChildProcess::kPollInterval, [&] {
        return capture->over_budget() ? ChildProcess::Tick::stop : ChildProcess::Tick::keep_waiting;
    });
    if (!ending) {
        return fail(reworded(ending.error()));
    }
    // wait_until has joined the readers: their captures are ours now.
    if (capture->interrupted(ChildProcess::Stream::out)) {
        return fail("Lecture stdout Codex interrompue.");
    }
    if (capture->interrupted(ChildProcess::Stream::err)) {
        return fail("Lecture stderr Codex interrompue.");
    }
    // The sandbox field is left empty here.
    CodexRunOutcome outcome;
    outcome.stdout_capture = capture->finish(ChildProcess::Stream::out);
    outcome.stderr_capture = capture->finish(ChildProcess::Stream::err);
    // A program that passes the budget and exits between two polls ends as exited, not stopped;
    // the flag and the sum still catch it.
    outcome.output_budget_exceeded =
        ending->end == ChildProcess::End::stopped || capture->over_budget() ||
        saturating_sum(outcome.stdout_capture.bytes, outcome.stderr_capture.bytes) >
            kCodexOutputBudget;
    // 124 is the status `timeout` gives when its limit ends the command, so an exit with that code
    // counts as a timeout even before our own deadline.
    outcome.timed_out = ending->end == ChildProcess::End::deadline || ending->exit_code == 124;
    // Exit code 0 is not enough: a run that went over budget and then exited cleanly still fails.
    outcome.succeeded = ending->exit_code == 0 && ending->end == ChildProcess::End::exited &&
                        !outcome.timed_out && !outcome.output_budget_exceeded;
    outcome.duration_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(ChildProcess::Clock::now() - started)
            .count());
    return outcome;
}

} // namespace kelvanor
