#pragma once
// One Codex CLI run of the workstack arena, kept inside its budget: the
// prompt on standard input, both streams hashed and counted as they come
// (only a 4,096-byte tail of each is kept), the whole process tree stopped
// when the output budget or the deadline is passed.
#include "core/result.hpp"
#include "platform/process.hpp"
#include "workstack_arena/agent_sandbox_report.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::size_t kCodexTailBytes = 4096;
inline constexpr std::uint64_t kCodexOutputBudget = 524288;

struct CodexStreamCapture {
    std::string sha256; // of every byte read, lower-case hex
    std::string tail;   // last 4,096 bytes, invalid UTF-8 replaced by U+FFFD
    std::uint64_t bytes = 0;
};

struct CodexRunOutcome {
    std::uint64_t duration_ms = 0;
    CodexStreamCapture stdout_capture;
    CodexStreamCapture stderr_capture;
    bool succeeded = false;
    bool timed_out = false;
    bool output_budget_exceeded = false;
    // What the agent's sandbox reported; nothing when the CLI was not found
    // and so never ran.
    std::optional<AgentSandboxReport> sandbox;
};

// What the two reader threads of one run keep: each chunk is hashed,
// counted and kept in its stream's 4,096-byte tail, and the total over both
// streams sets the over-budget flag once it passes the budget. The readers
// never stop on their own: the digests and counts cover every byte. Each
// stream is written by its own reader only and read after the joins.
class CodexOutputCapture {
  public:
    CodexOutputCapture();
    ~CodexOutputCapture();
    CodexOutputCapture(const CodexOutputCapture&) = delete;
    CodexOutputCapture& operator=(const CodexOutputCapture&) = delete;

    void take(ChildProcess::Stream stream, std::string_view chunk);
    bool over_budget() const;
    // A chunk that could not be kept (memory) ends that stream's capture.
    bool interrupted(ChildProcess::Stream stream) const;
    CodexStreamCapture finish(ChildProcess::Stream stream);

  private:
    struct Cells;
    std::unique_ptr<Cells> cells_;
};

// The variables a Codex run may see, from `own` ("NAME=value" entries):
// names compared ignoring ASCII case against the allow-list of the form,
// values unchanged, and NO_COLOR=1 whatever the program's own value.
// "linux_native" takes the "windows_native" list with HOME, USER and LOGNAME,
// without which the CLI cannot find its own login.
std::map<std::string, std::string> codex_environment(std::string_view environment,
                                                     const std::vector<std::string>& own);

// The command of the "wsl_default" form: wsl.exe entering the workspace and
// running the fixed `sh -lc` script, whose own `timeout` sends TERM at the
// maximum duration ("$1") and KILL five seconds later. Built and checked
// here; Linux never starts it.
Result<ProcessCommand> build_codex_wsl_command(const std::filesystem::path& workspace,
                                               std::uint64_t max_duration_seconds,
                                               const std::vector<std::string>& own);

// The command for the candidate's environment. Only "linux_native" runs on
// this system: `codex` by name with the eleven words, in the workspace, with
// the cleared environment. Every other form gives "Environnement Codex
// Windows non pris en charge.".
Result<ProcessCommand> build_codex_command(const std::filesystem::path& workspace,
                                           std::string_view environment,
                                           std::uint64_t max_duration_seconds,
                                           const std::vector<std::string>& own);

// The maximum duration plus 12 seconds, saturating.
std::chrono::milliseconds codex_deadline(std::uint64_t max_duration_seconds);

// Starts the command with `prompt` on its standard input and waits until it
// ends or is stopped (budget passed, or `deadline` after the start).
Result<CodexRunOutcome> wait_codex_with_budget(ProcessCommand command, std::string prompt,
                                               std::chrono::milliseconds deadline);

} // namespace kelvanor
