#pragma once
#include "core/result.hpp"

#include <functional>

namespace kelvanor {

class CommandTable;

// Builds the window shell and runs its event loop until the window closes.
// 0 on close; 101 when the shell cannot start. `--automation` lets a WebDriver
// session drive the window.
int run(int argc, char** argv);

// The same with extra command rows added after the application's own; the
// end-to-end test program adds its test commands this way. A name already in
// the table stops start-up like a duplicate among the application's own.
using ExtraRegistration = std::function<Result<void>(CommandTable&)>;
int run_with(int argc, char** argv, const ExtraRegistration& extra);

} // namespace kelvanor
