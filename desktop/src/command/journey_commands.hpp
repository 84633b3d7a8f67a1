#pragma once
#include "command/command_table.hpp"

namespace kelvanor {

// The two commands of the kept journey: synchronous, one at a time on the
// main thread, so a save never interleaves with another or with a load.
Result<void> register_journey_commands(CommandTable& table);

} // namespace kelvanor
