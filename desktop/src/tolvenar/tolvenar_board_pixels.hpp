#pragma once
// What a player sees of the board, judged on the pixels the browser drew:
// whether its cells stand out from the board's background and from each
// other where their states differ, and whether the cells a move touched
// changed and came back after a reset. Pure functions on decoded captures,
// so opacity, filters, transforms, clip paths, layers and canvases need no
// rule of their own: only what reaches the screen counts.
#include "tolvenar/tolvenar_png_pixels.hpp"

#include <string>
#include <vector>

namespace kelvanor {

// Two pixels differ when one of their channels differs by this much (of
// 255). The reference game's weakest distinction is the 1-pixel border of
// an empty cell against the board's panel (26); a drawn path changes a cell
// by over 110. Twelve is under half the first and a tenth of the second, so
// a board drawn in quieter colours than the reference still passes, while
// a difference no eye makes out (the reference's own fill against its
// panel, 7) does not count.
inline constexpr int kPixelContrast = 12;
// A cell stands out, or changed, when this share of its pixels differs.
// The reference's empty cell shows only its border, 6 % of the cell at the
// desktop viewport and 10 % on the phones; a cell clipped to a dot of a few
// pixels shows under 0.5 %.
inline constexpr double kCellShare = 0.02;
// The smallest cell a player makes out and presses, in CSS pixels: a third
// of the reference's smallest (36 pixels in the landscape window).
inline constexpr int kMinCellSide = 12;

// A half-open rectangle of image pixels.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct DrawnCell {
    PixelRect rect;
    // Cells whose states differ must be drawn differently; equal states
    // may be drawn alike.
    std::string state;
};

// The share of the pixels of `rect` that differ between `a` and `b`
// (compared at the same places; the rectangle is cut to both images).
double changed_share(const RgbImage& a, const RgbImage& b, const PixelRect& rect);

// True when every cell is at least kMinCellSide on each side, inside the
// image, stands out from the board's background (the most common colour
// of the image outside every cell: gaps, padding, the margin around the
// board) and, for each pair of states, a cell of one stands out from a
// cell of the other.
bool board_shows(const RgbImage& image, const std::vector<DrawnCell>& cells);

// True when each of `moved` changed between `before` and `after`.
bool cells_changed(const RgbImage& before, const RgbImage& after,
                   const std::vector<PixelRect>& moved);

// True when each of `moved` looks, once reset, more like it did before the
// move than after it (an animation elsewhere in the cell does not keep it
// from coming back).
bool cells_came_back(const RgbImage& before, const RgbImage& after, const RgbImage& reset,
                     const std::vector<PixelRect>& moved);

} // namespace kelvanor
