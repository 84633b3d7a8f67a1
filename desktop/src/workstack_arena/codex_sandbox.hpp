#pragma once
// Where bubblewrap is present, the Codex CLI runs in a sandbox of its own:
// it reaches its vendor's service over the network, but it sees neither the
// program's data (the sealed hidden suite) nor the host's /tmp and the
// user's runtime folder, through whose sockets it could hand work to a
// process outside its tree (a terminal multiplexer's server, the user's
// service manager) that would outlive the run, out of every keeper's reach.
#include "core/result.hpp"
#include "platform/process.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

// `bare` as build_codex_command makes it (the CLI by name, its words, the
// workspace as working folder, the allow-listed environment), moved into
// the agent's sandbox: the CLI's installation shown read-only, its
// configuration folder (CODEX_HOME, else HOME/.codex, where it exists)
// writable, the workspace writable. `hidden` are the program's own folders
// (its data, the run root), which no bind may show, whole or in part.
// Without bubblewrap on `search_path` (the program's PATH when absent),
// `bare` itself, as the run has always been; a CLI not found stays `bare`
// too, so that its start fails as it always did.
Result<ProcessCommand>
sandboxed_codex_command(ProcessCommand bare, const std::vector<std::filesystem::path>& hidden,
                        const std::optional<std::string>& search_path = std::nullopt);

} // namespace kelvanor
