#include "tolvenar/driver/tolvenar_person_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace kelvanor {
namespace {

TEST(PersonInput, PressesLandOffCentreInsideTheBoxAndSpreadOverIt) {
    const std::uint64_t seed = viewport_press_seed(1280, 800);
    std::set<std::pair<int, int>> spots;
    // Presses in each quarter of the box around its centre: the two
    // coordinates' sides are drawn apart, so no quarter stays empty.
    std::map<std::pair<bool, bool>, int> quarters;
    for (std::uint64_t i = 0; i < 200; ++i) {
        const PressOffset offset = press_offset(seed, i);
        for (const double f : {offset.x, offset.y}) {
            EXPECT_GE(std::abs(f), 0.15) << i;
            EXPECT_LT(std::abs(f), 0.4) << i;
        }
        ++quarters[{offset.x < 0, offset.y < 0}];
        spots.insert({static_cast<int>(offset.x * 20), static_cast<int>(offset.y * 20)});
    }
    ASSERT_EQ(quarters.size(), 4U);
    for (const auto& [quarter, presses] : quarters) {
        EXPECT_GT(presses, 25) << quarter.first << quarter.second;
        EXPECT_LT(presses, 75) << quarter.first << quarter.second;
    }
    EXPECT_GT(spots.size(), 40U);
}

// A run's presses follow from its seed and their place in the run alone:
// walked backwards, or with another viewport's presses between them, the
// same run presses the same points, while each viewport (a phone turned
// included) presses its own.
TEST(PersonInput, ARunsPressesDependOnItsViewportAndPlaceAlone) {
    const std::uint64_t seed = viewport_press_seed(1280, 800);
    std::vector<PressOffset> in_order;
    for (std::uint64_t i = 0; i < 50; ++i) {
        in_order.push_back(press_offset(seed, i));
    }
    const std::uint64_t other = viewport_press_seed(390, 844);
    for (std::uint64_t i = 50; i-- > 0;) {
        (void)press_offset(other, i);
        const PressOffset again = press_offset(seed, i);
        EXPECT_EQ(again.x, in_order[i].x) << i;
        EXPECT_EQ(again.y, in_order[i].y) << i;
    }
    std::set<std::uint64_t> seeds;
    std::set<std::pair<double, double>> first_presses;
    for (const auto& [width, height] : {std::pair{1280.0, 800.0},
                                        {800.0, 1280.0},
                                        {390.0, 844.0},
                                        {844.0, 390.0},
                                        {1366.0, 768.0}}) {
        const std::uint64_t viewport = viewport_press_seed(width, height);
        seeds.insert(viewport);
        const PressOffset first = press_offset(viewport, 0);
        first_presses.insert({first.x, first.y});
    }
    EXPECT_EQ(seeds.size(), 5U);
    EXPECT_EQ(first_presses.size(), 5U);
}

TEST(PersonInput, APointerCrossesBetweenPointsInTwoMoves) {
    const std::vector<PagePoint> path = pointer_path({{10, 10}, {40, 10}, {40, 70}});
    ASSERT_EQ(path.size(), 1 + 2 * static_cast<std::size_t>(kMovesBetweenPoints));
    EXPECT_DOUBLE_EQ(path[1].x, 25);
    EXPECT_DOUBLE_EQ(path[2].x, 40);
    EXPECT_DOUBLE_EQ(path[3].y, 40);
    EXPECT_DOUBLE_EQ(path.back().y, 70);
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double step = std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
        EXPECT_LE(step, 30.0 + 1e-9) << i;
    }
    EXPECT_EQ(pointer_path({{5, 5}}).size(), 1U);
}

} // namespace
} // namespace kelvanor
