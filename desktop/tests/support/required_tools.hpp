#pragma once
// A test that needs an outside tool the machine lacks (Chromium, bubblewrap,
// node) is skipped, and the run shows it as skipped. On a machine that must
// have every tool (the continuous integration's, KELVANOR_REQUIRE_TOOLS=1)
// the same absence fails the test: there it means a broken install, not a
// run with nothing to check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace kelvanor::test {

inline bool tools_required() {
    const char* value = std::getenv("KELVANOR_REQUIRE_TOOLS");
    return value != nullptr && std::string_view(value) == "1";
}

} // namespace kelvanor::test

// Skips (or, where every tool is required, fails) the running test unless
// `present`; `tool` names what is missing. A statement of a test body or of
// a fixture's SetUp.
#define KELVANOR_SKIP_WITHOUT(present, tool)                                                       \
    switch (0)                                                                                     \
    case 0:                                                                                        \
    default:                                                                                       \
        if (present) {                                                                             \
        } else if (::kelvanor::test::tools_required())                                             \
            GTEST_FAIL() << (tool) << " absent where every tool is required";                      \
        else                                                                                       \
            GTEST_SKIP() << (tool) << " absent"
