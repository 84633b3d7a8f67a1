#pragma once
#include "command/command_table.hpp"
#include "command/composition.hpp"

namespace kelvanor {

// `import_velmora_benchmark_history` and `list_velmora_benchmark_history`
// read a file of any length, so they run on the blocking pool;
// `clear_velmora_benchmark_history` is asynchronous: it waits on a dialog.
Result<void> register_history_commands(CommandTable& table, const Composition& composition);

} // namespace kelvanor
