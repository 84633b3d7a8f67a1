/*
 * Derives repeatable press positions by hashing a seed with a press number, and fills in straight
 * pointer paths; no state is kept between calls.
 */
#include "tolvenar/driver/tolvenar_person_input.hpp"

namespace kelvanor {

namespace {

std::uint64_t mix(std::uint64_t value) {
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// One coordinate's fraction from 32 random bits: a size in [0.15, 0.4) and
// a sign.
double fraction(std::uint32_t bits) {
    // Bit 0 is left for the sign; the other 31 give a ratio in [0, 1).
    const double size = 0.15 + 0.25 * static_cast<double>(bits >> 1) / 2147483648.0;
    return (bits & 1U) != 0 ? -size : size;
}

} // namespace

PressOffset press_offset(std::uint64_t seed, std::uint64_t index) {
    // A plain XOR would give seed 1, press 2 the same bits as seed 2, press 1; mixing the index
    // first breaks that symmetry.
    const std::uint64_t bits = mix(seed ^ mix(index));
    return {fraction(static_cast<std::uint32_t>(bits)),
            fraction(static_cast<std::uint32_t>(bits >> 32))};
}

std::uint64_t viewport_press_seed(double width, double height) {
    return mix((static_cast<std::uint64_t>(width) << 32) ^ static_cast<std::uint64_t>(height));
}

std::vector<PagePoint> pointer_path(const std::vector<PagePoint>& points) {
    std::vector<PagePoint> path;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            const PagePoint& from = points[i - 1];
            // With two moves only step 1 runs, at t = 0.5: x from 10 to 40 gives 25.
            for (int step = 1; step < kMovesBetweenPoints; ++step) {
                const double t = static_cast<double>(step) / kMovesBetweenPoints;
                path.push_back(
                    {from.x + (points[i].x - from.x) * t, from.y + (points[i].y - from.y) * t});
            }
        }
        path.push_back(points[i]);
    }
    return path;
}

} // namespace kelvanor
