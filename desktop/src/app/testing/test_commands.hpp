#pragma once
#include "command/command_table.hpp"

namespace kelvanor::testing {

// Commands that exist only in the end-to-end test program: an echo of each
// kind, an error, and an event, so the window's command road can be driven
// from the page without any feature behind it.
Result<void> register_test_commands(CommandTable& table);

} // namespace kelvanor::testing
