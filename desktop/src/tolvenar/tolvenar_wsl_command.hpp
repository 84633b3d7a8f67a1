#pragma once
// The one way a Tolvenar or stack-arena step builds the command of its shell
// script: pilots, gates, the holdout, the preflights, the workstack arena and
// the artifact import all go through here, never through run_wsl_script.
#include "core/result.hpp"
#include "platform/process.hpp"

#include <filesystem>
#include <string_view>

namespace kelvanor {

// The command that runs `script` with the folder as its working folder, under
// the runner's limits and output caps (the caller runs it with
// run_process_with_timeout and its own label and limit). A folder whose path
// is not UTF-8 builds nothing: "Chemin du pilote Tolvenar non UTF-8.".
Result<ProcessCommand> build_wsl_sh_command(const std::filesystem::path& folder,
                                            std::string_view script);

} // namespace kelvanor
