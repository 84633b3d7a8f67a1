#pragma once
#include "command/command_table.hpp"
#include "run_road/running_runs.hpp"
#include "tolvenar/worker_sandbox_store.hpp"

#include <memory>

namespace kelvanor {

// The workstack arena's Codex pilot. Its checkout takes the worker sandbox
// lock every pilot shares with the sandbox's own commands; a running pilot
// is one of `runs`.
Result<void> register_workstack_arena_commands(
    CommandTable& table, const std::shared_ptr<WorkerSandboxLock>& sandbox,
    std::shared_ptr<RunningRuns> runs = std::make_shared<RunningRuns>());

} // namespace kelvanor
