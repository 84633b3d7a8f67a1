#pragma once
// Which of four known agent command-line tools answer on this PC. Each tool
// and environment is one job: the tool's version command, bounded by a time
// limit, and nothing else. No account file, token or configuration of the
// tools is read, no task is passed, and no output text or path is kept.
#include "agents/capability_router_records.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

struct AgentCliRow {
    std::string_view id;
    std::string_view provider;
    std::string_view label;
    std::vector<std::string_view> programs; // tried in order
    std::vector<std::string_view> capabilities;
};

// The fixed table, in row order: codex-cli, claude-code, hermes-agent, kimi-code.
const std::array<AgentCliRow, 4>& agent_cli_table();

// Only these names are ever placed in a command.
bool is_allowed_agent_program(std::string_view name);

// Where a job runs: the program itself on this system ("linux_native", shown
// as "Linux"), or inside WSL's default distribution under a login shell
// ("wsl_default", shown as "WSL").
enum class AgentCliPlace { native, wsl };
std::string_view agent_cli_environment(AgentCliPlace place);
std::string_view agent_cli_place_word(AgentCliPlace place);

// The version command for one program name: the name with the single
// argument "--version", or "wsl.exe" "-e" "sh" "-lc" and the script
// "command -v X >/dev/null 2>&1 && X --version".
ProcessCommand agent_cli_command_line(AgentCliPlace place, std::string_view program);

// Runs one prepared command. The Linux launcher runs the native form through
// the process runner under the row's label; WSL does not exist here, so the
// WSL form starts nothing and reports that it could not start. Tests inject
// their own.
using AgentCliLauncher =
    std::function<Result<ProcessOutput>(AgentCliPlace place, ProcessCommand command,
                                        std::chrono::seconds limit, std::string_view label)>;
Result<ProcessOutput> launch_agent_cli_on_linux(AgentCliPlace place, ProcessCommand command,
                                                std::chrono::seconds limit, std::string_view label);

// The first piece of the joined output (stdout, a blank, stderr), split at
// Unicode white space and stripped of "(),;[]" at both ends, that is 1 to 64
// bytes, holds an ASCII digit and only letters, digits and "+-._".
std::optional<std::string> agent_cli_version_token(std::string_view joined);

// One job: the row's names in order until one exits 0.
CapabilityCandidate probe_agent_cli(const AgentCliRow& row, AgentCliPlace place,
                                    std::chrono::seconds limit, const AgentCliLauncher& launch);

// Every job on its own thread (at most eight), candidates sorted by id. Fails
// with "Detection Capability Router interrompue." when a thread cannot start;
// a job whose thread ends with an exception gives no candidate.
Result<std::vector<CapabilityCandidate>>
probe_agent_clis(bool include_wsl, std::chrono::seconds limit,
                 const AgentCliLauncher& launch = launch_agent_cli_on_linux);

} // namespace kelvanor
