#pragma once
// Runs a fixed shell script where the Linux tools live. On this platform that
// is the local POSIX shell, in the given folder, under the same limits and
// output caps as any other child. The script text is always the caller's
// own constant: outside values reach it only as positional parameters ($1,
// $2, ...), environment variables or standard input, never spliced into it.
#include "core/result.hpp"
#include "platform/process.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

struct WslScriptInputs {
    std::vector<std::string> args;          // $1, $2, ...
    std::map<std::string, std::string> env; // added to the child's environment
    std::optional<std::string> stdin_bytes; // piped to the script, then closed
};

// The process command that runs `script` with `inputs`; an empty `cwd` keeps
// the current folder. Callers that stream output start it themselves.
ProcessCommand wsl_script_command(std::string_view script, const std::filesystem::path& cwd,
                                  WslScriptInputs inputs = {});

// Runs `script` to its end or to `limit`, with the runner's texts under `label`.
Result<ProcessOutput> run_wsl_script(std::string_view script, const std::filesystem::path& cwd,
                                     std::chrono::nanoseconds limit, std::string_view label,
                                     WslScriptInputs inputs = {});

} // namespace kelvanor
