#pragma once
// The one way a Tolvenar step that runs outside the sandbox builds the
// command of its shell script (the candidate's model exchange, the runtime
// probe's look at the tools); every sandboxed step starts from the one
// bubblewrap profile instead (run_road/sandbox_profile).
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
