#pragma once
// The running program's composition: built once at start, before any command
// is registered, and held until the process ends.
#include "command/composition.hpp"
#include "core/result.hpp"

#include <memory>

namespace kelvanor {

// Every process-lifetime object, fresh, and each ledger claims arm whose
// owner exists installed with that owner's real validator.
Result<std::shared_ptr<const Composition>> compose_application();

} // namespace kelvanor
