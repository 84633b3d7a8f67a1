/*
 * Tests the pixel checks on boards painted in memory, where the colour of each pixel is known
 * before a check reads it. The painters build on one another: filled makes the panel, paint lays
 * rectangles over it, cell adds a bordered square, and two_cells and board_row set such squares 4
 * pixels apart with a 4-pixel margin. The tests hand an image and the rectangles of its cells to a
 * check and compare the verdict, mostly through tables of named cases on both sides of a limit.
 * The colour formulas are held to known values in tests of their own.
 */
#include "tolvenar/checks/tolvenar_board_pixels.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kelvanor {
namespace {

// The reference game's colours.
constexpr Colour kPanel = {22, 27, 34};
// 7 levels below kPanel in each channel, too faint a step to show a cell by itself. The border in
// kLine, 26 or 27 levels above the panel, is what sets the reference's empty cell off.
constexpr Colour kEmpty = {15, 20, 27};
constexpr Colour kLine = {48, 54, 61};
constexpr Colour kObstacle = {59, 67, 80};
constexpr Colour kPath = {40, 131, 142};

RgbImage filled(int width, int height, Colour colour) {
    // Pixels lie row by row, three bytes each, without padding, and paint's offsets rely on that:
    // a 52 by 28 image holds 4368 bytes.
    RgbImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        image.rgb.insert(image.rgb.end(), colour.begin(), colour.end());
    }
    return image;
}

// Right and bottom are exclusive, so {4, 4, 24, 24} covers 20 by 20 pixels. Nothing is clipped:
// the rectangle must lie inside the image. In an image 52 wide, pixel (4, 4) starts at byte (4 *
// 52 + 4) * 3 = 636.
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
    // The border is a full rectangle that the fill then covers except for its rim, so the order
    // matters. A 20-pixel cell keeps 18 by 18 pixels of fill.
    paint(image, r, border);
    paint(image, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, fill);
}

// Two 20-pixel cells side by side on the panel, 4 pixels apart.
constexpr PixelRect kLeft = {4, 4, 24, 24};
constexpr PixelRect kRight = {28, 4, 48, 24};

RgbImage two_cells(Colour left, Colour right, Colour border = kLine) {
    // 52 is 4 + 20 + 4 + 20 + 4 across and 28 is 4 + 20 + 4 down, which matches kLeft and kRight.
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
    // The cells listed for this image are still 20 by 20, but just a 2 by 2 dot at each centre is
    // drawn: 4 pixels of 400.
    RgbImage dot = filled(52, 28, kPanel);
    paint(dot, {13, 13, 15, 15}, kLine);
    paint(dot, {37, 13, 39, 15}, kLine);
    // Two cells fill this image and leave no panel pixel around them, so a check that needs a
    // visible background would fail it wrongly.
    RgbImage tiled = filled(40, 20, kEmpty);
    paint(tiled, {20, 0, 40, 20}, kObstacle);
    const std::vector<DrawnCell> empty_and_obstacle = {{kLeft, "empty"}, {kRight, "obstacle"}};
    const std::vector<DrawnCell> both_empty = {{kLeft, "empty"}, {kRight, "empty"}};
    // A borderless cell passes its own fill as the border. The cell past the edge ends at x = 60
    // in a capture 52 wide, and one such cell fails the board. An empty list fails too, so a board
    // without cells cannot pass for want of a bad one.
    const Case cases[] = {
        {"the reference's empty cell and obstacle", two_cells(kEmpty, kObstacle),
         empty_and_obstacle, true},
        {"cells the panel's colour, no border", two_cells(kPanel, kPanel, kPanel), both_empty,
         false},
        {"a fill 7 off the panel, no border", two_cells(kEmpty, kEmpty, kEmpty), both_empty, false},
        {"borders 14 off the panel", two_cells(kPanel, kPanel, {36, 41, 48}), both_empty, true},
        {"cells clipped to a 2-pixel dot", dot, both_empty, false},
        {"two states drawn alike", two_cells(kEmpty, kEmpty), empty_and_obstacle, false},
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
    // These images share the same kLine borders, so between them just the 18 by 18 fills differ,
    // 324 of a cell's 400 pixels.
    const RgbImage before = two_cells(kEmpty, kEmpty);
    const RgbImage drawn = two_cells(kPath, kPath);
    // Against kEmpty {15, 20, 27} this is 13 levels up in each channel and the next image 6, which
    // puts the limit for a change between the two.
    const RgbImage faint = two_cells({28, 33, 40}, {28, 33, 40});
    const RgbImage fainter = two_cells({21, 26, 33}, {21, 26, 33});
    const RgbImage one = two_cells(kPath, kEmpty);
    const std::vector<PixelRect> moved = {kLeft, kRight};
    EXPECT_TRUE(cells_changed(before, drawn, moved));
    EXPECT_TRUE(cells_changed(before, faint, moved)) << "a change of 13 counts";
    EXPECT_FALSE(cells_changed(before, fainter, moved)) << "a change of 6 does not";
    EXPECT_FALSE(cells_changed(before, one, moved)) << "one moved cell unchanged";
    EXPECT_FALSE(cells_changed(before, before, moved));
    // With no moved cells the answer is false, so a move that names none does not count as seen.
    EXPECT_FALSE(cells_changed(before, drawn, {}));

    // The third image is the one judged, against the board before the move and the board as drawn;
    // `before` itself plays a perfect reset.
    EXPECT_TRUE(cells_came_back(before, drawn, before, moved));
    EXPECT_FALSE(cells_came_back(before, drawn, drawn, moved)) << "still drawn";
    EXPECT_FALSE(cells_came_back(before, drawn, one, moved)) << "one cell still drawn";
    // A pulse over a quarter of each cell once reset still leaves it
    // nearer to how it was than to how it was drawn.
    RgbImage pulsing = before;
    // 19 by 5 pixels, 95 of the cell's 400. The rectangle starts inside the left and top borders
    // but covers part of the right one.
    paint(pulsing, {5, 5, 24, 10}, {90, 90, 90});
    paint(pulsing, {29, 5, 48, 10}, {90, 90, 90});
    EXPECT_TRUE(cells_came_back(before, drawn, pulsing, moved));
}

} // namespace
} // namespace kelvanor

namespace kelvanor {
namespace {

// The ratio is (lighter + 0.05) / (darker + 0.05): white and black give 1.05 / 0.05 = 21, blue on
// black 0.1222 / 0.05 = 2.44. The first two cases swap the colours, since the order must not
// matter. Greys 118 and 119 on white fall on either side of 4.5, so a small slip in the luminance
// curve shows.
TEST(BoardPixels, ContrastIsWcagsRatioOfRelativeLuminance) {
    struct Case {
        Colour a;
        Colour b;
        double ratio;
    };
    const Case cases[] = {
        {{0, 0, 0}, {255, 255, 255}, 21.0},       {{255, 255, 255}, {0, 0, 0}, 21.0},
        {{118, 118, 118}, {255, 255, 255}, 4.54}, {{119, 119, 119}, {255, 255, 255}, 4.48},
        {{255, 0, 0}, {255, 255, 255}, 4.00},     {{0, 0, 255}, {0, 0, 0}, 2.44},
        {{0, 0, 40}, {0, 0, 56}, 1.03},           {kEmpty, kEmpty, 1.0},
    };
    for (const Case& c : cases) {
        // The tolerance is half a unit of the second decimal, the precision the expected ratios
        // are written to.
        EXPECT_NEAR(contrast_ratio(c.a, c.b), c.ratio, 0.005)
            << int(c.a[0]) << "," << int(c.a[1]) << "," << int(c.a[2]);
    }
    EXPECT_DOUBLE_EQ(relative_luminance({255, 255, 255}), 1.0);
    EXPECT_DOUBLE_EQ(relative_luminance({0, 0, 0}), 0.0);
}

TEST(BoardPixels, Ciede2000MatchesSharmasTestData) {
    struct Case {
        Lab x;
        Lab y;
        double distance;
    };
    // Pairs of "The CIEDE2000 color-difference formula: implementation
    // notes" (Sharma, Wu, Dalal 2005): the hue's wrap, a neutral, a large
    // lightness step and near-equal colours.
    const Case cases[] = {
        {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
        {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {{50.0, 2.5, 0.0}, {61.0, -5.0, 29.0}, 22.8977},
        {{50.0, 2.5, 0.0}, {56.0, -27.0, -3.0}, 31.9030},
        {{50.0, 2.5, 0.0}, {58.0, 24.0, 15.0}, 19.4535},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ciede2000(c.x, c.y), c.distance, 0.0001) << c.distance;
        // The distance is symmetric, but hue differences and mean hues wrap at 360 degrees, where
        // a slip may show in one order alone.
        EXPECT_NEAR(ciede2000(c.y, c.x), c.distance, 0.0001) << c.distance << " reversed";
    }
    // sRGB white is L* 100 with no hue under D65; black is L* 0.
    const Lab white = lab_of({255, 255, 255});
    // The 0.01 leaves room for the rounded constants of the conversion from sRGB.
    EXPECT_NEAR(white.l, 100, 0.01);
    EXPECT_NEAR(white.a, 0, 0.01);
    EXPECT_NEAR(white.b, 0, 0.01);
    EXPECT_NEAR(lab_of({0, 0, 0}).l, 0, 0.01);
    // The reference's signals are far apart; one navy blue 16 levels off
    // another is not.
    EXPECT_GT(ciede2000(lab_of({55, 217, 230}), lab_of({244, 189, 76})), kMinSignalDistance);
    EXPECT_LT(ciede2000(lab_of({16, 24, 80}), lab_of({16, 24, 96})), kMinSignalDistance);
}

// The scale is device pixels per CSS pixel, so 48 at ratio 2 is 24 and passes, while 42 at ratio 3
// is 14 and fails. The cases 20 wide and 14 tall shorten one side each: both sides must reach the
// minimum, which lies above 20 and no higher than 23.
TEST(BoardPixels, CellsAreMeasuredInCssPixels) {
    struct Case {
        const char* name;
        PixelRect rect;
        double scale;
        bool large;
    };
    const Case cases[] = {
        {"24 pixels at ratio 1", {0, 0, 24, 24}, 1, true},
        {"23, one pixel of rounding off", {0, 0, 23, 24}, 1, true},
        {"20 pixels", {0, 0, 20, 24}, 1, false},
        {"14 pixels tall", {0, 0, 24, 14}, 1, false},
        {"48 device pixels at ratio 2", {0, 0, 48, 48}, 2, true},
        {"28 device pixels at ratio 2 (14 CSS pixels)", {0, 0, 28, 28}, 2, false},
        {"42 device pixels at ratio 3 (14 CSS pixels)", {0, 0, 42, 42}, 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cells_large_enough({{c.rect, "empty"}}, c.scale), c.large) << c.name;
    }
}

// A row of 20-pixel cells on the panel, 4 pixels apart: a free cell, then
// the cells given, each drawn as `draw` says.
struct LookCell {
    CellRole role;
    // board_row also uses this as the drawn cell's state name.
    std::string signal;
    Colour fill;
    // An end's ring, 3 pixels wide, over the fill.
    std::optional<Colour> ring = std::nullopt;
    // Corners cut to the panel, as a round cell shows it.
    bool round = false;
};

struct Look {
    RgbImage image;
    std::vector<DrawnCell> cells;
};

// The free cell always comes first, so it is cells[0] and marked[i] ends up at cells[i + 1]; the
// test without a free cell relies on this.
Look board_row(Colour panel, Colour free, Colour line, const std::vector<LookCell>& marked) {
    const int count = static_cast<int>(marked.size()) + 1;
    // Each cell takes 24 pixels with its gap, plus the left margin: four marked cells make a row
    // of 5 * 24 + 4 = 124 pixels.
    Look look{filled(count * 24 + 4, 28, panel), {}};
    for (int i = 0; i < count; ++i) {
        const PixelRect r = {4 + i * 24, 4, 24 + i * 24, 24};
        if (i == 0) {
            cell(look.image, r, free, line);
            look.cells.push_back({r, "free", CellRole::free});
            continue;
        }
        const LookCell& m = marked[static_cast<std::size_t>(i - 1)];
        cell(look.image, r, m.fill, line);
        if (m.ring) {
            // The ring covers the whole cell, line border included, before the fill is laid back
            // inside it; 14 by 14 pixels of fill remain.
            paint(look.image, r, *m.ring);
            paint(look.image, {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, m.fill);
        }
        if (m.round) {
            // Cut last, so that ring and line go from the corners too. Four squares of 5 by 5 turn
            // 100 of the cell's 400 pixels into panel, while the rectangle handed to the check
            // stays the full square.
            for (const PixelRect corner :
                 {PixelRect{r.left, r.top, r.left + 5, r.top + 5},
                  PixelRect{r.right - 5, r.top, r.right, r.top + 5},
                  PixelRect{r.left, r.bottom - 5, r.left + 5, r.bottom},
                  PixelRect{r.right - 5, r.bottom - 5, r.right, r.bottom}}) {
                paint(look.image, corner, panel);
            }
        }
        look.cells.push_back({r, m.signal, m.role, m.signal});
    }
    return look;
}

TEST(BoardPixels, APlayerTellsPathsEndsAndSignalsApart) {
    constexpr Colour kCyan = {55, 217, 230};
    constexpr Colour kMagenta = {240, 91, 181};
    constexpr Colour kAmber = {244, 189, 76};
    // The reference's magenta path: 55 % of it over the panel.
    constexpr Colour kMagentaPath = {142, 62, 115};
    // The centre is kEmpty, so in rows whose free cell is kEmpty too, the ring alone sets an end
    // apart.
    const auto end = [](const char* signal, Colour ring, bool round = false) {
        return LookCell{CellRole::end, signal, kEmpty, ring, round};
    };
    const auto path = [](const char* signal, Colour fill) {
        return LookCell{CellRole::path, signal, fill};
    };
    struct Case {
        const char* name;
        Look look;
        LookFault fault;
    };
    // The row in steps of 16 levels of blue also has signals too close to tell apart, yet
    // low_contrast is expected: it is reported ahead of signals_alike. Where a signal has two
    // ends, an odd ring on one does not fail the board while the other keeps the signal's colour.
    // That leniency must not hide a real likeness, hence the case with amber as a shade of cyan
    // and one cyan end focused.
    const Case cases[] = {
        {"the reference's ends and its weakest path",
         board_row(kPanel, kEmpty, kLine,
                   {end("cyan", kCyan, true), end("magenta", kMagenta), end("amber", kAmber),
                    path("magenta", kMagentaPath)}),
         LookFault::none},
        {"quiet but visible colours",
         board_row(kPanel, kEmpty, kLine,
                   {end("cyan", {79, 143, 150}), end("magenta", {154, 97, 133}),
                    end("amber", {176, 138, 72}), path("cyan", {47, 90, 96}),
                    path("magenta", {110, 68, 96}), path("amber", {95, 82, 51})}),
         LookFault::none},
        {"round ends on a light panel, their corners the panel's",
         board_row({230, 230, 230}, kEmpty, kLine,
                   {end("cyan", kCyan, true), end("magenta", kMagenta, true),
                    end("amber", kAmber, true)}),
         LookFault::none},
        {"cells and signals 16 levels of blue apart",
         board_row({16, 24, 48}, {16, 24, 64}, {16, 24, 64},
                   {end("cyan", {16, 24, 80}), end("magenta", {16, 24, 96}),
                    end("amber", {16, 24, 112}), path("cyan", {16, 24, 80})}),
         LookFault::low_contrast},
        {"a path a faint tint of the free cell",
         board_row(kPanel, kEmpty, kLine,
                   {end("cyan", kCyan), end("magenta", kMagenta), path("cyan", {39, 43, 50})}),
         LookFault::low_contrast},
        {"a path drawn as a free cell",
         board_row(kPanel, kEmpty, kLine, {end("cyan", kCyan), path("cyan", kEmpty)}),
         LookFault::low_contrast},
        {"two signals a shade of one another",
         board_row(kPanel, kEmpty, kLine,
                   {end("cyan", kCyan), end("magenta", {55, 200, 215}), end("amber", kAmber)}),
         LookFault::signals_alike},
        {"ends of a dark centre in a bright ring",
         board_row(kPanel, {42, 49, 64}, {42, 49, 64},
                   {LookCell{CellRole::end, "cyan", {0, 96, 107}, Colour{0, 209, 232}},
                    LookCell{CellRole::end, "magenta", {122, 14, 76}, Colour{255, 47, 168}},
                    LookCell{CellRole::end, "amber", {122, 82, 0}, Colour{255, 176, 0}}}),
         LookFault::none},
        {"... the same centres alone",
         board_row(kPanel, {42, 49, 64}, {42, 49, 64},
                   {LookCell{CellRole::end, "cyan", {0, 96, 107}},
                    LookCell{CellRole::end, "magenta", {122, 14, 76}}}),
         LookFault::low_contrast},
        {"a focus ring in the text's colour over one end",
         board_row(kPanel, kEmpty, kLine,
                   {end("cyan", {230, 237, 243}, true), end("cyan", kCyan), end("amber", kAmber),
                    end("amber", kAmber)}),
         LookFault::none},
        {"a focus ring near amber's colour over a cyan end",
         board_row(kPanel, kEmpty, kLine,
                   {end("cyan", {200, 180, 120}), end("cyan", kCyan), end("amber", kAmber),
                    end("amber", kAmber)}),
         LookFault::none},
        {"a shade of cyan for amber, one cyan end focused",
         board_row(kPanel, kEmpty, kLine,
                   {end("cyan", {230, 237, 243}), end("cyan", kCyan), end("amber", {55, 201, 214}),
                    end("amber", {55, 201, 214})}),
         LookFault::signals_alike},
        {"one signal's two ends alike",
         board_row(kPanel, kEmpty, kLine, {end("cyan", kCyan), end("cyan", kCyan)}),
         LookFault::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board_look(c.look.image, c.look.cells), c.fault) << c.name;
    }
    Look no_free = board_row(kPanel, kEmpty, kLine, {end("cyan", kCyan)});
    // cells[0] is the row's one free cell; without it there is no colour to hold the end against.
    no_free.cells[0].role = CellRole::other;
    EXPECT_EQ(board_look(no_free.image, no_free.cells), LookFault::none)
        << "nothing to judge against";
    // A cell the layout put past the capture's edge is left out of the
    // look, and the board's background is read from what the capture holds.
    Look past_edge = board_row(kPanel, kEmpty, kLine, {end("cyan", kCyan)});
    // The image is 52 wide here, so this rectangle runs from x = 42 to 66 and from y = -6 to 18,
    // past the right and top edges at once.
    past_edge.cells.push_back({{past_edge.image.width - 10, -6, past_edge.image.width + 14, 18},
                               "obstacle",
                               CellRole::other});
    EXPECT_EQ(board_look(past_edge.image, past_edge.cells), LookFault::none) << "past the edge";
}

} // namespace
} // namespace kelvanor
