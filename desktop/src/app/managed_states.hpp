#pragma once
#include "command/command_table.hpp"
#include "core/result.hpp"

#include <memory>

namespace kelvanor {

// The four process-wide states, empty, registered in this order:
// ActiveInstalls, BenchmarkCommonsState, ImageBenchmarkState,
// ImageModelLibraryState. A type registered twice is a start-up failure.
Result<std::shared_ptr<ManagedStates>> register_managed_states();

} // namespace kelvanor
