#pragma once
// The page's commands for the read-only capability bridge: start (after the
// native consent), status and stop, all on the composition's bridge slot.
#include "command/command_table.hpp"
#include "command/composition.hpp"

namespace kelvanor {

Result<void> register_mcp_commands(CommandTable& table, const Composition& composition);

} // namespace kelvanor
