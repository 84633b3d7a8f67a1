#pragma once
#include "command/command_table.hpp"
#include "run_road/running_runs.hpp"

#include <memory>

namespace kelvanor {

class HiddenSuiteVault;

// The stack arena's commands: the plan compile, which reads the public
// receipt of the suite in `vault` (the one vault of the Tolvenar commands),
// the starter kit export, the guided artifact import, the scoreboard and the
// owner's finish review. A running import is one of `runs`.
Result<void> register_tolvenar_stack_commands(CommandTable& table,
                                              std::shared_ptr<HiddenSuiteVault> vault,
                                              std::shared_ptr<RunningRuns> runs);

} // namespace kelvanor
