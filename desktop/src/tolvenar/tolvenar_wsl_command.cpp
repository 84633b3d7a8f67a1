/*
 * Turns a folder and a shell script into a runner command, refusing a folder path that is not
 * UTF-8 before the runner sees it.
 */
#include "tolvenar/tolvenar_wsl_command.hpp"

#include "core/console_text.hpp"
#include "platform/wsl_runner.hpp"

namespace kelvanor {

Result<ProcessCommand> build_wsl_sh_command(const std::filesystem::path& folder,
                                            std::string_view script) {
    if (!is_valid_utf8(folder.native()))
        return fail("Chemin du pilote Tolvenar non UTF-8.");
    return wsl_script_command(script, folder);
}

} // namespace kelvanor
