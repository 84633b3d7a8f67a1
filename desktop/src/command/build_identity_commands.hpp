#pragma once
// `get_app_build_info` (the identity of the running build) and
// `write_windows_recipe_file` (the beta tester's recipe record).
#include "command/command_table.hpp"

namespace kelvanor {

Result<void> register_build_identity_commands(CommandTable& table);

} // namespace kelvanor
