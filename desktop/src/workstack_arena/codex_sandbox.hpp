#pragma once
// The Codex CLI runs in a sandbox of its own. Its network namespace holds
// only its own loopback: nothing of the host's is reachable from it (its
// loopback services, its other addresses, its abstract UNIX sockets such as
// an X server or a bus, its /proc/net), and its one way out is the
// program's egress proxy, which lets it reach its vendor's hosts and those
// the user added (see agent_egress). It sees neither the program's data
// (the sealed hidden suite) nor the host's /tmp and the user's runtime
// folder, through whose sockets it could hand work to a process outside its
// tree (a terminal multiplexer's server, the user's service manager) that
// would outlive the run, out of every keeper's reach. Its configuration is
// a copy made for the run (see codex_sandbox_config).
#include "core/result.hpp"
#include "platform/connect_proxy.hpp"
#include "platform/process.hpp"
#include "platform/unique_fd.hpp"
#include "workstack_arena/agent_sandbox_report.hpp"
#include "workstack_arena/codex_sandbox_config.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

// Where bubblewrap finds the compiled syscall filter it loads; the agent
// never holds it.
inline constexpr int kAgentFilterDescriptor = 9;
// Where the bridge finds the folders it copies the workspace and the
// configuration back out to once the agent has ended.
inline constexpr int kAgentWorkspaceOutDescriptor = 10;
inline constexpr int kAgentConfigOutDescriptor = 11;

// Each process of the agent's: its address space (a CLI on Node or Rust
// reserves far more than it uses, so this is a bound, not a budget), and
// how many it may run at once.
inline constexpr std::uint64_t kAgentMemoryBytes = 4ull * 1024 * 1024 * 1024;
inline constexpr std::uint64_t kAgentProcesses = 512;

// What of the host the sandbox is built from.
struct CodexSandboxHost {
    // Where bubblewrap is looked for (the program's PATH when absent).
    std::optional<std::string> search_path = std::nullopt;
    // The bridge the sandbox starts first (kelvanor-agent-bridge).
    std::optional<std::filesystem::path> bridge = std::nullopt;
    // KELVANOR_AGENT_ALLOWED_HOSTS, and the user's HTTPS_PROXY and https_proxy.
    std::optional<std::string> allowed_hosts = std::nullopt;
    std::optional<std::string> https_proxy = std::nullopt;
    std::optional<std::string> https_proxy_lower = std::nullopt;
};

// The host as the program finds it: its settings, and the bridge beside its
// own file.
CodexSandboxHost codex_sandbox_host();

struct SandboxedCodex {
    ProcessCommand command;
    // The user's configuration folder and the run's copy of it, when the
    // run has one.
    std::optional<std::filesystem::path> config;
    std::filesystem::path config_copy;
    // The run's workspace, and the folders the bridge copies the agent's
    // workspace and configuration out to, open for it.
    std::filesystem::path workspace;
    std::filesystem::path workspace_out;
    std::filesystem::path config_out;
    UniqueFd workspace_out_fd;
    UniqueFd config_out_fd;
    AgentBounds bounds;
    // The compiled syscall filter the command inherits; held until the run ends.
    UniqueFd syscall_filter;
    // The agent's one way out, listening until the run ends.
    std::unique_ptr<ConnectProxy> egress;
    // Whether the command runs in the sandbox (false only for a CLI not found).
    bool sandboxed = false;
};

// `bare` as build_codex_command makes it (the CLI by name, its words, the
// workspace as working folder, the allow-listed environment), moved into
// the agent's sandbox: the CLI's installation shown read-only (the folder
// of the search path that names it and the package folder it leads to,
// each on its own), a copy of its configuration (CODEX_HOME, else
// HOME/.codex, where it exists) made in `own_folder` and writable, the
// workspace writable; the workspace and the configuration each on a
// size-capped filesystem of the sandbox's, copied in before the agent
// starts and out after it ends, and the agent's processes under resource
// limits. `own_folder` is a new folder of the run, outside the
// workspace, removed with the run. `hidden` are the program's own folders
// (its data, the run root), which no bind may show, whole or in part.
// The sandbox starts the bridge, which listens on its own 127.0.0.1 at the
// port HTTPS_PROXY names and carries each connection to the egress proxy.
// A CLI not found stays `bare`, so that its start fails as it always did.
// Without bubblewrap, the syscall filter or the bridge, a refusal that
// names what to install, before anything is made: the agent never runs
// outside its sandbox.
Result<SandboxedCodex> sandboxed_codex_command(ProcessCommand bare,
                                               const std::vector<std::filesystem::path>& hidden,
                                               const std::filesystem::path& own_folder,
                                               const CodexSandboxHost& host = codex_sandbox_host());

// After the run, whatever its end: the egress proxy stopped and its counts
// read, the workspace as the agent left it in place of the run's, and the
// same account's refreshed login back into the user's configuration folder
// (see keep_codex_credentials).
AgentSandboxReport end_sandboxed_codex(SandboxedCodex& run);

} // namespace kelvanor
