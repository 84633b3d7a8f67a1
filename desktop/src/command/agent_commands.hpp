#pragma once
// The agent area's commands: `inspect_agent_runtime` (the bounded read-only
// doctor of the Hermes Agent program).
#include "command/command_table.hpp"

namespace kelvanor {

Result<void> register_agent_commands(CommandTable& table);

} // namespace kelvanor
