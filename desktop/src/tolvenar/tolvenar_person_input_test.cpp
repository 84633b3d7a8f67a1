/*
 * Pins down how simulated presses and pointer moves behave: presses fall off-centre on varied
 * spots yet repeat for the same seed and index, and a pointer path is cut into short steps.
 */
#include "tolvenar/tolvenar_person_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace kelvanor {
namespace {

TEST(PersonInput, PressesLandOffCentreInsideTheBoxSpreadAndReplayable) {
    const std::uint64_t seed = viewport_press_seed(1280, 800);
    std::set<std::pair<int, int>> spots;
    int left = 0;
    int above = 0;
    for (std::uint64_t i = 0; i < 200; ++i) {
        const PressOffset offset = press_offset(seed, i);
        for (const double f : {offset.x, offset.y}) {
            EXPECT_GE(std::abs(f), 0.15) << i;
            EXPECT_LT(std::abs(f), 0.4) << i;
        }
        left += offset.x < 0 ? 1 : 0;
        above += offset.y < 0 ? 1 : 0;
        // Groups offsets into cells of one twentieth. Sizes from 0.15 to 0.4 give about 3 to 7 on
        // either side, so roughly 10 by 10 cells are possible.
        spots.insert({static_cast<int>(offset.x * 20), static_cast<int>(offset.y * 20)});
        EXPECT_EQ(press_offset(seed, i).x, offset.x);
    }
    // Both sides of the centre on each axis, and many distinct spots.
    EXPECT_GT(left, 60);
    EXPECT_LT(left, 140);
    EXPECT_GT(above, 60);
    EXPECT_LT(above, 140);
    EXPECT_GT(spots.size(), 40U);
    // Another viewport presses elsewhere.
    EXPECT_NE(press_offset(viewport_press_seed(390, 844), 0).x, press_offset(seed, 0).x);
}

TEST(PersonInput, APointerCrossesBetweenPointsInSeveralMoves) {
    const std::vector<PagePoint> path = pointer_path({{10, 10}, {40, 10}, {40, 70}});
    ASSERT_EQ(path.size(), 1 + 2 * static_cast<std::size_t>(kMovesBetweenPoints));
    EXPECT_DOUBLE_EQ(path[1].x, 25);
    EXPECT_DOUBLE_EQ(path[2].x, 40);
    EXPECT_DOUBLE_EQ(path[3].y, 40);
    EXPECT_DOUBLE_EQ(path.back().y, 70);
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double step = std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
        // The longer segment, y from 10 to 70, is halved at 40, so its steps are 30 long; the
        // small margin absorbs rounding.
        EXPECT_LE(step, 30.0 + 1e-9) << i;
    }
    EXPECT_EQ(pointer_path({{5, 5}}).size(), 1U);
}

} // namespace
} // namespace kelvanor
