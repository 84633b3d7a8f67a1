#pragma once
#include "command/command_table.hpp"
#include "run_road/running_runs.hpp"

#include <memory>

namespace kelvanor {

// The Tolvenar commands: the hidden suite vault and the experiment built
// against it. The vault's lock is made here, once per table: the program
// builds one table, and each test its own. Every run that starts programs
// (the probes, the pilots, the candidate, the import) enters `runs` while it
// runs.
Result<void>
register_tolvenar_commands(CommandTable& table,
                           std::shared_ptr<RunningRuns> runs = std::make_shared<RunningRuns>());

} // namespace kelvanor
