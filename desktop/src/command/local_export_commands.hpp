#pragma once
#include "command/command_table.hpp"

namespace kelvanor {

// The machine note (`generate_sarvolen`) and the Obsidian vault
// (`export_obsidian_vault`, `open_obsidian_vault`): synchronous, answered on
// the main thread.
Result<void> register_local_export_commands(CommandTable& table);

} // namespace kelvanor
