/*
 * Paints small captures in memory and checks the pixel judges' answers on them, with no browser
 * involved. The first test builds a table of captures and cell lists and compares board_shows with
 * the expected answer for each row. The second draws one two-cell board in several fills and
 * passes these as the before, after and reset captures of a move. Most captures share one
 * geometry, so the cell rectangles can be reused as the moved ones, and the colours are picked to
 * fall on a known side of kPixelContrast.
 */
#include "tolvenar/tolvenar_board_pixels.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kelvanor {
namespace {

using Colour = std::array<std::uint8_t, 3>;

// The reference game's colours.
constexpr Colour kPanel = {22, 27, 34};
// 7 below kPanel in each channel, so under kPixelContrast: an empty cell is told from the panel by
// its border alone.
constexpr Colour kEmpty = {15, 20, 27};
// At least 26 off kPanel in each channel. The border of a 20-pixel cell is 76 of its 400 pixels,
// 19 %, well over kCellShare.
constexpr Colour kLine = {48, 54, 61};
constexpr Colour kObstacle = {59, 67, 80};
constexpr Colour kPath = {40, 131, 142};

RgbImage filled(int width, int height, Colour colour) {
    RgbImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        image.rgb.insert(image.rgb.end(), colour.begin(), colour.end());
    }
    return image;
}

// Nothing is cut to the image here: a rectangle past its edge would write outside the pixel
// buffer, so callers keep `r` inside.
void paint(RgbImage& image, const PixelRect& r, Colour colour) {
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            std::copy(colour.begin(), colour.end(),
                      image.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * image.width + x) * 3);
        }
    }
}

// A cell drawn as the reference draws it: a fill inside a 1-pixel border.
void cell(RgbImage& image, const PixelRect& r, Colour fill, Colour border = kLine) {
    paint(image, r, border);
    paint(image, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, fill);
}

// Two 20-pixel cells side by side on the panel, 4 pixels apart.
constexpr PixelRect kLeft = {4, 4, 24, 24};
// The 52 by 28 capture follows from these: 4 + 20 + 4 + 20 + 4 across, 4 + 20 + 4 down.
constexpr PixelRect kRight = {28, 4, 48, 24};

RgbImage two_cells(Colour left, Colour right, Colour border = kLine) {
    RgbImage image = filled(52, 28, kPanel);
    cell(image, kLeft, left, border);
    cell(image, kRight, right, border);
    return image;
}

TEST(BoardPixels, ABoardShowsWhenItsCellsStandOutAndItsStatesDiffer) {
    struct Case {
        const char* name;
        RgbImage image;
        std::vector<DrawnCell> cells;
        bool shows;
    };
    // Each dot covers 4 of its cell's 400 pixels, 1 %, so it stays under kCellShare although its
    // colour is far enough from the panel.
    RgbImage dot = filled(52, 28, kPanel);
    paint(dot, {13, 13, 15, 15}, kLine);
    paint(dot, {37, 13, 39, 15}, kLine);
    // The two cells leave no pixel outside them, so there is no background to compare with; the
    // board must still pass on the difference between its states.
    RgbImage tiled = filled(40, 20, kEmpty);
    paint(tiled, {20, 0, 40, 20}, kObstacle);
    const std::vector<DrawnCell> empty_and_obstacle = {{kLeft, "empty"}, {kRight, "obstacle"}};
    const std::vector<DrawnCell> both_empty = {{kLeft, "empty"}, {kRight, "empty"}};
    const Case cases[] = {
        {"the reference's empty cell and obstacle", two_cells(kEmpty, kObstacle),
         empty_and_obstacle, true},
        {"cells the panel's colour, no border", two_cells(kPanel, kPanel, kPanel), both_empty,
         false},
        {"a fill 7 off the panel, no border", two_cells(kEmpty, kEmpty, kEmpty), both_empty, false},
        {"borders 14 off the panel", two_cells(kPanel, kPanel, {36, 41, 48}), both_empty, true},
        {"cells clipped to a 2-pixel dot", dot, both_empty, false},
        {"two states drawn alike", two_cells(kEmpty, kEmpty), empty_and_obstacle, false},
        {"cells 10 pixels wide",
         two_cells(kEmpty, kObstacle),
         {{{4, 4, 14, 24}, "empty"}, {{28, 4, 38, 24}, "obstacle"}},
         false},
        {"a cell past the capture's edge",
         two_cells(kEmpty, kObstacle),
         {{kLeft, "empty"}, {{40, 4, 60, 24}, "obstacle"}},
         false},
        {"cells that cover the capture",
         tiled,
         {{{0, 0, 20, 20}, "empty"}, {{20, 0, 40, 20}, "obstacle"}},
         true},
        {"no cell", two_cells(kEmpty, kObstacle), {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board_shows(c.image, c.cells), c.shows) << c.name;
    }
}

TEST(BoardPixels, MovedCellsChangeAndComeBack) {
    const RgbImage before = two_cells(kEmpty, kEmpty);
    const RgbImage drawn = two_cells(kPath, kPath);
    // 13 above kEmpty in each channel, just over kPixelContrast; the next one is only 6 above. The
    // border stays the same, so at most the 324 inner pixels of a cell's 400 can change.
    const RgbImage faint = two_cells({28, 33, 40}, {28, 33, 40});
    const RgbImage fainter = two_cells({21, 26, 33}, {21, 26, 33});
    const RgbImage one = two_cells(kPath, kEmpty);
    const std::vector<PixelRect> moved = {kLeft, kRight};
    EXPECT_TRUE(cells_changed(before, drawn, moved));
    EXPECT_TRUE(cells_changed(before, faint, moved)) << "a change of 13 counts";
    EXPECT_FALSE(cells_changed(before, fainter, moved)) << "a change of 6 does not";
    EXPECT_FALSE(cells_changed(before, one, moved)) << "one moved cell unchanged";
    EXPECT_FALSE(cells_changed(before, before, moved));
    // With no moved cell there is nothing to prove a change, so the answer must be false and not
    // true by default.
    EXPECT_FALSE(cells_changed(before, drawn, {}));

    EXPECT_TRUE(cells_came_back(before, drawn, before, moved));
    EXPECT_FALSE(cells_came_back(before, drawn, drawn, moved)) << "still drawn";
    EXPECT_FALSE(cells_came_back(before, drawn, one, moved)) << "one cell still drawn";
    // A pulse over a quarter of each cell once reset still leaves it
    // nearer to how it was than to how it was drawn.
    RgbImage pulsing = before;
    // 19 by 5 pixels, 95 of the cell's 400, now differ from `before`, while the 324 inner pixels
    // and 5 on the border differ from `drawn`: 24 % against 82 %.
    paint(pulsing, {5, 5, 24, 10}, {90, 90, 90});
    paint(pulsing, {29, 5, 48, 10}, {90, 90, 90});
    EXPECT_TRUE(cells_came_back(before, drawn, pulsing, moved));
}

} // namespace
} // namespace kelvanor
