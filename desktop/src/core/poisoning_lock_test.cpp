/*
 * Checks the two ways a PoisoningLock breaks, an exception leaving the callback and a call to
 * mark_broken, and that with_lock then answers an error.
 */
#include "core/poisoning_lock.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace kelvanor {
namespace {

TEST(PoisoningLock, AFaultBreaksTheLockForEveryLaterUser) {
    PoisoningLock<int> lock(1);
    EXPECT_EQ(*lock.with_lock([](int& v) { return ++v; }), 2);
    EXPECT_THROW((void)lock.with_lock([](int& v) -> int {
        v = 99; // half-changed when the fault escapes
        throw std::runtime_error("fault");
    }),
                 std::runtime_error);
    EXPECT_TRUE(lock.broken());
    // Stays false because with_lock tests the broken mark before it calls the callback, so the
    // half-changed 99 is never seen.
    bool ran = false;
    auto later = lock.with_lock([&](int& v) {
        ran = true;
        return v;
    });
    EXPECT_FALSE(later.has_value());
    EXPECT_FALSE(ran);
}

TEST(PoisoningLock, AFileLockHoldsNoValueAndCanBeBrokenByHand) {
    PoisoningLock<> lock;
    EXPECT_TRUE(lock.with_lock([](std::monostate&) {}).has_value());
    lock.mark_broken();
    EXPECT_FALSE(lock.with_lock([](std::monostate&) {}).has_value());
}

} // namespace
} // namespace kelvanor
