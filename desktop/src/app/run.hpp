#pragma once

namespace kelvanor {

// Builds the window shell and runs its event loop until the window closes.
// 0 on close; 101 when the shell cannot start.
int run(int argc, char** argv);

} // namespace kelvanor
