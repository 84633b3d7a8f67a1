#pragma once
// Where bubblewrap is present, the Codex CLI runs in a sandbox of its own:
// it reaches its vendor's service through a network of its own (see
// codex_sandbox_network), but it sees neither the program's data (the
// sealed hidden suite) nor the host's /tmp and the user's runtime folder,
// through whose sockets it could hand work to a process outside its tree (a
// terminal multiplexer's server, the user's service manager) that would
// outlive the run, out of every keeper's reach. Its configuration is a copy
// made for the run (see codex_sandbox_config).
#include "core/result.hpp"
#include "platform/process.hpp"
#include "platform/unique_fd.hpp"
#include "workstack_arena/codex_sandbox_config.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

// What of the host the sandbox is built from.
struct CodexSandboxHost {
    // Where bubblewrap and pasta are looked for (the program's PATH when absent).
    std::optional<std::string> search_path;
    // The host's resolver configuration, read to tell whether DNS is on loopback.
    std::filesystem::path resolv_conf = "/etc/resolv.conf";
};

struct SandboxedCodex {
    ProcessCommand command;
    // The user's configuration folder and the run's copy of it, when the
    // run has one.
    std::optional<std::filesystem::path> config;
    std::filesystem::path config_copy;
    // The compiled syscall filter the command inherits; held until the run ends.
    UniqueFd syscall_filter;
    // Whether the command runs in the sandbox (false only for a CLI not found).
    bool sandboxed = false;
};

// `bare` as build_codex_command makes it (the CLI by name, its words, the
// workspace as working folder, the allow-listed environment), moved into
// the agent's sandbox: the CLI's installation shown read-only (the folder
// of the search path that names it and the package folder it leads to,
// each on its own), a copy of its configuration (CODEX_HOME, else
// HOME/.codex, where it exists) made in `own_folder` and writable, the
// workspace writable. `own_folder` is a new folder of the run, outside the
// workspace, removed with the run. `hidden` are the program's own folders
// (its data, the run root), which no bind may show, whole or in part.
// A CLI not found stays `bare`, so that its start fails as it always did.
// Without bubblewrap, pasta or the syscall filter, a refusal that names the
// package and `make deps`, before anything is made: the agent never runs
// outside its sandbox.
Result<SandboxedCodex> sandboxed_codex_command(ProcessCommand bare,
                                               const std::vector<std::filesystem::path>& hidden,
                                               const std::filesystem::path& own_folder,
                                               const CodexSandboxHost& host = {});

// After the run, whatever its end: the same account's refreshed login back
// into the user's configuration folder (see keep_codex_credentials), and
// what became of it.
CredentialsReturn end_sandboxed_codex(const SandboxedCodex& run);

} // namespace kelvanor
