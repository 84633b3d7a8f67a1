#pragma once
// What a player sees of the board, judged on the pixels the browser drew:
// whether its cells stand out from the board's background and from each
// other where their states differ, and whether the cells a move touched
// changed and came back after a reset. Pure functions on decoded captures,
// so opacity, filters, transforms, clip paths, layers and canvases need no
// rule of their own: only what reaches the screen counts.
#include "tolvenar/checks/tolvenar_png_pixels.hpp"

#include <array>
#include <cstdint>
#include <optional>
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
// The smallest cell a player presses without missing it, in CSS pixels:
// WCAG 2.2's minimum target size (2.5.8). The reference's smallest cell is
// 36 pixels (the landscape window).
inline constexpr int kMinCellSide = 24;
// What a path and an end must keep against a free cell, as a WCAG contrast
// ratio: under WCAG's 3:1 for the parts of a control (1.4.11), above the
// reference's weakest pair (its magenta path on a free cell, about 2.7:1).
inline constexpr double kMinSignalContrast = 2.0;
// How far apart the signals' colours must be, in CIEDE2000: a player tells
// them apart at a glance. The reference's closest pair (cyan and amber) is
// 43 apart; colours that differ only in a few levels of one channel are
// under 10.
inline constexpr double kMinSignalDistance = 30.0;

// A part of a cell counts in its look when it covers this share of the
// cell: a ring round an end covers a quarter or more, a label's glyph or
// the edge of an anti-aliased shape far less.
inline constexpr double kSalientShare = 0.08;

using Colour = std::array<std::uint8_t, 3>;

// WCAG 2.2's relative luminance of an sRGB colour (0 black, 1 white).
double relative_luminance(const Colour& colour);
// WCAG 2.2's contrast ratio of two colours, (L1 + 0.05) / (L2 + 0.05) with
// L1 the lighter: 1 for equal colours, 21 for black and white.
double contrast_ratio(const Colour& a, const Colour& b);

struct Lab {
    double l = 0;
    double a = 0;
    double b = 0;
};
// CIELAB (D65) of an sRGB colour.
Lab lab_of(const Colour& colour);
// The CIEDE2000 colour difference (kL = kC = kH = 1).
double ciede2000(const Lab& x, const Lab& y);

// A half-open rectangle of image pixels.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// What a cell is for the colours a player reads on the board.
enum class CellRole { free, end, path, other };

struct DrawnCell {
    PixelRect rect;
    // Cells whose states differ must be drawn differently; equal states
    // may be drawn alike.
    std::string state;
    CellRole role = CellRole::other;
    // The signal an end belongs to or a path carries.
    std::string signal = {};
};

// The share of the pixels of `rect` that differ between `a` and `b`
// (compared at the same places; the rectangle is cut to both images).
double changed_share(const RgbImage& a, const RgbImage& b, const PixelRect& rect);

// True when every cell is at least kMinCellSide CSS pixels on each side,
// with `scale` image pixels to a CSS pixel (less one pixel of the rounding
// that placed the cell in the image).
bool cells_large_enough(const std::vector<DrawnCell>& cells, double scale);

// True when every cell is inside the image, stands out from the board's background (the most common
// colour of the image outside every cell: gaps, padding, the margin around the board) and, for each
// pair of states, a cell of one stands out from a cell of the other.
bool board_shows(const RgbImage& image, const std::vector<DrawnCell>& cells);

// What a player may fail to tell apart on a board that shows.
enum class LookFault {
    none,
    // A path or an end under kMinSignalContrast against a free cell.
    low_contrast,
    // Two signals' ends under kMinSignalDistance apart.
    signals_alike,
};

// Each end and path cell must stand out from a free cell (the free cell's
// most common colour) at kMinSignalContrast in one of its large parts: the
// groups of its pixels that neither a free cell (its colour, or its pixel at
// the same place) nor the board's background has. Each end's signal colour
// is the most colourful of those parts; every end is judged against every
// end of another signal, all ends or all but one of a signal that shows
// another (the focus ring a player's keyboard leaves on one end hides its
// colour). A board with no free cell has nothing to judge against.
LookFault board_look(const RgbImage& image, const std::vector<DrawnCell>& cells);

// True when each of `moved` changed between `before` and `after`.
bool cells_changed(const RgbImage& before, const RgbImage& after,
                   const std::vector<PixelRect>& moved);

// True when each of `moved` looks, once reset, more like it did before the
// move than after it (an animation elsewhere in the cell does not keep it
// from coming back).
bool cells_came_back(const RgbImage& before, const RgbImage& after, const RgbImage& reset,
                     const std::vector<PixelRect>& moved);

} // namespace kelvanor
