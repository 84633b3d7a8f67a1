#include "platform/wsl_runner.hpp"

namespace kelvanor {

ProcessCommand wsl_script_command(std::string_view script, const std::filesystem::path& cwd,
                                  WslScriptInputs inputs) {
    ProcessCommand command;
    command.program = "/bin/sh";
    // "sh -c script name args...": the script sees `name` as $0 and the
    // values as $1.. without the shell ever parsing them as code.
    command.args = {"-c", std::string(script), "sh"};
    for (auto& arg : inputs.args)
        command.args.push_back(std::move(arg));
    if (!cwd.empty())
        command.cwd = cwd;
    command.env_set = std::move(inputs.env);
    command.stdin_bytes = std::move(inputs.stdin_bytes);
    return command;
}

Result<ProcessOutput> run_wsl_script(std::string_view script, const std::filesystem::path& cwd,
                                     std::chrono::nanoseconds limit, std::string_view label,
                                     WslScriptInputs inputs) {
    return run_process_with_timeout(wsl_script_command(script, cwd, std::move(inputs)), limit,
                                    label);
}

} // namespace kelvanor
