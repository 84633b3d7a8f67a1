#pragma once
// The run root of every subsystem that runs outside programs for the user,
// for the sweep of what an earlier session left at start.
#include <array>
#include <string_view>

namespace kelvanor {

std::array<std::string_view, 4> run_root_names();

} // namespace kelvanor
