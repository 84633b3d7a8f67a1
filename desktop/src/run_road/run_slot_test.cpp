#include "run_road/run_slot.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace kelvanor {
namespace {

constexpr const char* kBusy = "Un run est deja en cours.";

// While one run holds the slot a second one is refused at once, from any
// thread; the slot comes back when the hold ends, by a throw too.
TEST(RunSlot, RefusedWhileHeldAndGivenBackOnEveryWayOut) {
    RunSlot slot;
    const auto claim_elsewhere = [&] {
        std::string answer;
        std::thread([&] {
            const auto other = RunSlotHold::claim(slot, kBusy);
            answer = other ? "" : other.error();
        }).join();
        return answer;
    };
    EXPECT_EQ(claim_elsewhere(), "");
    {
        auto held = RunSlotHold::claim(slot, kBusy);
        ASSERT_TRUE(held);
        EXPECT_TRUE(slot.held());
        EXPECT_EQ(claim_elsewhere(), kBusy);
        EXPECT_EQ(RunSlotHold::claim(slot, kBusy).error(), kBusy);
        // A hold moved on still holds the slot; the emptied one gives
        // nothing back when it ends.
        const RunSlotHold moved(std::move(*held));
        held = fail("");
        EXPECT_EQ(claim_elsewhere(), kBusy);
    }
    EXPECT_FALSE(slot.held());
    try {
        const auto held = RunSlotHold::claim(slot, kBusy);
        ASSERT_TRUE(held);
        throw std::runtime_error("run fault");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(slot.held());
    EXPECT_EQ(claim_elsewhere(), "");
}

} // namespace
} // namespace kelvanor
