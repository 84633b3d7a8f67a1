#pragma once
#include "command/command_table.hpp"

namespace kelvanor {

// The workstack commands (the work card composer's `compile_work_card`).
Result<void> register_workstack_commands(CommandTable& table);

} // namespace kelvanor
