#pragma once
#include "command/command_table.hpp"

namespace kelvanor {

// The Tolvenar commands: the hidden suite vault and the experiment built
// against it. The vault's lock is made here, once per table: the program
// builds one table, and each test its own.
Result<void> register_tolvenar_commands(CommandTable& table);

} // namespace kelvanor
