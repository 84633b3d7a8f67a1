#pragma once
// Handing an address or a file to the desktop's own opener. The program is
// started with each value as one argument, in a session of its own, and is
// never waited for: the browser outlives the call.
#include "core/result.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace kelvanor {

// Starts `program` (found on PATH) with `args`, each one argument, in a
// session of its own with standard streams on the null device, and does not
// wait for it. Fails with the system's reason when it cannot be started.
Result<void> launch_detached(const std::string& program, const std::vector<std::string>& args);

// launch_detached, then up to `watch` for the program to fail: an exit with
// a non-zero status or by a signal within it fails ("<program> a echoue
// (code 3)"). One still running at the end of the watch, or ended with
// status 0, has done its part; it is never waited for longer. Blocks the
// caller for at most `watch`.
Result<void> launch_watched(const std::string& program, const std::vector<std::string>& args,
                            std::chrono::milliseconds watch);

// `xdg-open` with the address as its one argument; "Impossible d'ouvrir le
// navigateur: " and the system's reason when it cannot be started. The
// caller has already checked the address.
Result<void> open_url_in_default_browser(const std::string& url);

} // namespace kelvanor
