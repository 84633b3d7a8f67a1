#pragma once
#include "core/result.hpp"

#include <functional>
#include <string_view>

namespace kelvanor {

class CommandTable;

// Builds the window shell and runs its event loop until the window closes.
// 0 on close; 101 when the shell cannot start. `--automation` lets a WebDriver
// session drive the window.
int run(int argc, char** argv);

// What the end-to-end test program adds to the application: command rows
// after the application's own (a name already in the table stops start-up
// like a duplicate among the application's own), and an observer of the
// navigations the window refuses.
using ExtraRegistration = std::function<Result<void>(CommandTable&)>;
struct RunExtras {
    ExtraRegistration commands;
    std::function<void(std::string_view uri)> on_refused_navigation;
};
int run_with(int argc, char** argv, const RunExtras& extras);

} // namespace kelvanor
