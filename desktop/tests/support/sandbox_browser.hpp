#pragma once
// The Chromium the tests start is the one the program finds for its own
// runs (the system's, else Playwright's cache), so a test runs wherever the
// program can judge and skips only where it could not.
#include "platform/app_paths.hpp"
#include "run_road/sandbox_profile.hpp"

#include <optional>

namespace kelvanor::test {

inline std::optional<SandboxBrowser> sandbox_browser() {
    return find_sandbox_browser(home_dir());
}

} // namespace kelvanor::test
