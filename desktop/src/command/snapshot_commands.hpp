#pragma once
#include "command/command_table.hpp"

namespace kelvanor {

// The four commands of the saved diagnoses: synchronous, one at a time on the
// main thread, so two of them never interleave their reads and writes.
Result<void> register_snapshot_commands(CommandTable& table);

} // namespace kelvanor
