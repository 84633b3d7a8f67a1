#pragma once
#include "command/command_table.hpp"

#include <string_view>

namespace kelvanor::testing {

// Commands that exist only in the end-to-end test program: an echo of each
// kind, an error, and an event, so the window's command road can be driven
// from the page without any feature behind it; and the list of refused
// navigations, so a test sees the window's guard decide rather than waiting.
Result<void> register_test_commands(CommandTable& table);

// Keeps the address of a navigation the window refused, for
// `test_refused_navigations`.
void record_refused_navigation(std::string_view uri);

} // namespace kelvanor::testing
