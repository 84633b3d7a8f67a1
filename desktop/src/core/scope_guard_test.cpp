#include "core/scope_guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kelvanor {
namespace {

enum class Leave { falls_off_the_end, returns_early, throws, dismissed };

// Leaves a guarded scope the way it is told; how many times the guard's work ran.
int runs_when_leaving(Leave how) {
    int runs = 0;
    const auto scope = [&]() {
        ScopeGuard guard([&] { ++runs; });
        if (how == Leave::returns_early) {
            return;
        }
        if (how == Leave::throws) {
            throw std::runtime_error("left by an exception");
        }
        if (how == Leave::dismissed) {
            guard.dismiss();
        }
    };
    try {
        scope();
    } catch (const std::runtime_error&) {
        EXPECT_EQ(how, Leave::throws);
    }
    return runs;
}

TEST(ScopeGuard, RunsOnceOnEveryWayOutUnlessDismissed) {
    const struct {
        const char* name;
        Leave how;
        int runs;
    } cases[] = {
        {"end of the scope", Leave::falls_off_the_end, 1},
        {"early return", Leave::returns_early, 1},
        {"exception", Leave::throws, 1},
        {"dismissed", Leave::dismissed, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runs_when_leaving(c.how), c.runs) << c.name;
    }
}

// The work runs when the guard goes, not before: what the scope does after
// making the guard still sees the state the work will undo.
TEST(ScopeGuard, RunsWhenTheScopeEndsNotWhenMade) {
    bool removed = false;
    {
        ScopeGuard guard([&] { removed = true; });
        EXPECT_FALSE(removed);
    }
    EXPECT_TRUE(removed);
}

} // namespace
} // namespace kelvanor
