#pragma once
#include "command/command_table.hpp"
#include "command/composition.hpp"

namespace kelvanor {

// Adds the rows of every feature area to `table`, each area's long-lived
// objects taken from `composition` (the rows keep them alive). Each area registers its
// own commands in command/<area>_commands.cpp and is called from here. A
// name registered twice stops here with a text naming it.
Result<void> register_all_commands(CommandTable& table, const Composition& composition);

} // namespace kelvanor
