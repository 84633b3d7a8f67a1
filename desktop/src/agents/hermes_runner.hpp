#pragma once
// The one place that starts a Hermes Agent command: short read-only questions
// with both streams captured up to small caps and a hard time limit. Each
// call counts first, so a command that cannot even start is still counted.
#include "core/result.hpp"
#include "platform/process.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::size_t kHermesStdoutBytes = 262'144;
inline constexpr std::size_t kHermesStderrBytes = 16'384;
inline constexpr std::chrono::milliseconds kHermesPollInterval{25};

// Launch failures: plain codes, never shown as such.
inline constexpr std::string_view kRuntimeCommandUnavailable = "runtime_command_unavailable";
inline constexpr std::string_view kRuntimeStdoutUnavailable = "runtime_stdout_unavailable";
inline constexpr std::string_view kRuntimeStderrUnavailable = "runtime_stderr_unavailable";

struct HermesCommandOutput {
    std::string stdout_text; // first 256 KiB, invalid UTF-8 replaced
    std::string stderr_text; // first 16 KiB, the same
    bool success = false;    // ended by itself with exit code 0
    bool timed_out = false;  // its group was killed at the limit
};

// The output, or one of the launch codes above.
using HermesRun = Result<HermesCommandOutput>;

// Where the program runs: on this system, or inside WSL's default
// distribution through "wsl.exe --exec".
enum class HermesPlace { native, wsl };

// The argument vector of one question: "hermes" and the caller's arguments,
// or "wsl.exe" "--exec" "hermes" and the caller's arguments.
ProcessCommand hermes_command_line(HermesPlace place, const std::vector<std::string>& arguments);

// Runs one prepared command line: own process group, null standard input,
// each stream read up to its cap + 1 bytes (then that pipe closes), the child
// looked at every 25 ms and its group killed once `limit` has passed since
// the readers started (a limit of 0 kills at the first look).
HermesRun capture_hermes_process(ProcessCommand command, std::chrono::milliseconds limit);

// Starts a command line built for `place`. The Linux launcher runs the native
// form through capture_hermes_process; WSL does not exist here, so the WSL
// form starts nothing and answers "runtime_command_unavailable", as on a PC
// without WSL. Tests inject their own.
using HermesLauncher =
    std::function<HermesRun(HermesPlace place, ProcessCommand line, std::chrono::milliseconds)>;
HermesRun launch_hermes_on_linux(HermesPlace place, ProcessCommand line,
                                 std::chrono::milliseconds limit);

// Adds one to `counter` (saturating), then builds and launches the command.
HermesRun run_hermes_command(std::uint64_t& counter, HermesPlace place,
                             const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit, const HermesLauncher& launch);

} // namespace kelvanor
