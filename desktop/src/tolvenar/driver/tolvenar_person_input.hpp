#pragma once
// Where and how a person's hand meets the page, as pure functions: presses
// land off the centre of a control and spread over it, a pointer crosses the
// space between two cells in two moves, and each press is held for a
// while. A run's presses follow from a seed, so the same run presses the
// same points again.
#include "tolvenar/driver/tolvenar_devtools.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

namespace kelvanor {

// How long a mouse button, a finger and a key stay down: a person's clicks,
// taps and keys last tens of milliseconds. Kept near the short end: every
// press of the checks waits this long.
inline constexpr std::chrono::milliseconds kPressHold{30};
inline constexpr std::chrono::milliseconds kKeyHold{20};
// A finger's contact on a phone's screen, in CSS pixels.
inline constexpr double kFingerRadiusX = 11;
inline constexpr double kFingerRadiusY = 13;
// A pointer crosses from one cell's point to the next in this many moves
// (each awaited: moves sent together reach the page as one).
inline constexpr int kMovesBetweenPoints = 2;

// Where in a control's box a press lands, as fractions of the half box from
// its centre: each between 0.15 and 0.4 in size, of either sign, so a press
// is never at the centre and never near an edge.
struct PressOffset {
    double x = 0;
    double y = 0;
};

// The press offsets of one run: the index-th press of a run seeded `seed`.
PressOffset press_offset(std::uint64_t seed, std::uint64_t index);

// A seed that depends on the viewport alone (its size): each viewport
// presses its own points, the same on every run.
std::uint64_t viewport_press_seed(double width, double height);

// The pointer's whole path through `points`: each point, with
// kMovesBetweenPoints - 1 evenly spaced points before it on the straight line
// from the one before.
std::vector<PagePoint> pointer_path(const std::vector<PagePoint>& points);

} // namespace kelvanor
