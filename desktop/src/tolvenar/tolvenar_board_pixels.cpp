/*
 * Decides from screenshots whether a board can be seen and whether its drawing follows the game.
 * Everything rests on one pixel test, differ, whose hits are counted over a rectangle and turned
 * into a share from 0 to 1, then held against kCellShare or against another share. board_shows
 * works on one image, while the other public functions compare the same places in two or three.
 */
#include "tolvenar/tolvenar_board_pixels.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace kelvanor {

namespace {

using Colour = std::array<std::uint8_t, 3>;

// One channel that is kPixelContrast or more apart is enough; smaller differences do not add up
// across channels.
bool differ(const std::uint8_t* a, const std::uint8_t* b) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(static_cast<int>(a[c]) - static_cast<int>(b[c])) >= kPixelContrast) {
            return true;
        }
    }
    return false;
}

// A rectangle wholly outside comes back inverted: 120 to 130 in an image 100 wide becomes 120 to
// 100, a width of -20. Loops over it do nothing, and callers treat it as empty or too small.
PixelRect cut(const PixelRect& r, const RgbImage& image) {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, image.width),
            std::min(r.bottom, image.height)};
}

int width_of(const PixelRect& r) {
    return r.right - r.left;
}
int height_of(const PixelRect& r) {
    return r.bottom - r.top;
}

// Reads pixels without clipping, so the rectangle must already lie inside the image.
double share_unlike(const RgbImage& image, const PixelRect& r, const Colour& colour) {
    std::size_t unlike = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            unlike += differ(image.at(x, y), colour.data()) ? 1 : 0;
        }
    }
    const double area = static_cast<double>(width_of(r)) * height_of(r);
    return area > 0 ? static_cast<double>(unlike) / area : 0;
}

// The share of pixels that differ between two places of one image, over
// the size both rectangles have.
double share_between(const RgbImage& image, const PixelRect& a, const PixelRect& b) {
    const int w = std::min(width_of(a), width_of(b));
    const int h = std::min(height_of(a), height_of(b));
    std::size_t unlike = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unlike += differ(image.at(a.left + x, a.top + y), image.at(b.left + x, b.top + y));
        }
    }
    return w > 0 && h > 0 ? static_cast<double>(unlike) / (static_cast<double>(w) * h) : 0;
}

// The most common colour of the image outside every cell, or none when
// the cells cover it all.
std::optional<Colour> background(const RgbImage& image, const std::vector<DrawnCell>& cells) {
    // Marks cell pixels by their index, so every cell must lie inside the image; board_shows makes
    // sure of that before calling.
    std::vector<bool> covered(static_cast<std::size_t>(image.width) * image.height, false);
    for (const DrawnCell& cell : cells) {
        for (int y = cell.rect.top; y < cell.rect.bottom; ++y) {
            for (int x = cell.rect.left; x < cell.rect.right; ++x) {
                covered[static_cast<std::size_t>(y) * image.width + x] = true;
            }
        }
    }
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!covered[static_cast<std::size_t>(y) * image.width + x]) {
                const std::uint8_t* p = image.at(x, y);
                // Packs the three channels into one key, red highest: 22, 27, 34 becomes 0x161b22.
                ++counts[(std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]];
            }
        }
    }
    if (counts.empty()) {
        return std::nullopt;
    }
    const auto most =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            // On equal counts the smaller key wins, so the result does not hang on the map's
            // unspecified order.
            return a.second < b.second || (a.second == b.second && a.first > b.first);
        });
    return Colour{static_cast<std::uint8_t>(most->first >> 16),
                  static_cast<std::uint8_t>(most->first >> 8),
                  static_cast<std::uint8_t>(most->first)};
}

} // namespace

double changed_share(const RgbImage& a, const RgbImage& b, const PixelRect& rect) {
    const PixelRect r = cut(cut(rect, a), b);
    std::size_t unlike = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            unlike += differ(a.at(x, y), b.at(x, y)) ? 1 : 0;
        }
    }
    const double area = static_cast<double>(width_of(r)) * height_of(r);
    // With nothing left to compare the share is 0, which reads as unchanged.
    return area > 0 ? static_cast<double>(unlike) / area : 0;
}

bool board_shows(const RgbImage& image, const std::vector<DrawnCell>& cells) {
    if (cells.empty()) {
        return false;
    }
    for (const DrawnCell& cell : cells) {
        const PixelRect r = cut(cell.rect, image);
        // A cell cut by the image edge fails even if its visible part is large enough. The later
        // steps rely on this, as they read cell.rect unclipped.
        if (width_of(r) < kMinCellSide || height_of(r) < kMinCellSide ||
            width_of(r) != width_of(cell.rect) || height_of(r) != height_of(cell.rect)) {
            return false;
        }
    }
    // When the cells cover the whole image there is no background to compare with, and this test
    // is skipped.
    if (const auto colour = background(image, cells)) {
        for (const DrawnCell& cell : cells) {
            if (share_unlike(image, cell.rect, *colour) < kCellShare) {
                return false;
            }
        }
    }
    // One cell of each state, compared with one of every other state.
    std::map<std::string, const DrawnCell*> first;
    for (const DrawnCell& cell : cells) {
        // emplace keeps the first cell of a state and ignores later ones. The pointers stay valid
        // because `cells` is not changed here.
        first.emplace(cell.state, &cell);
    }
    // Takes each pair once: three states give three comparisons, and a single state gives none and
    // passes.
    for (auto a = first.begin(); a != first.end(); ++a) {
        for (auto b = std::next(a); b != first.end(); ++b) {
            if (share_between(image, a->second->rect, b->second->rect) < kCellShare) {
                return false;
            }
        }
    }
    return true;
}

bool cells_changed(const RgbImage& before, const RgbImage& after,
                   const std::vector<PixelRect>& moved) {
    // all_of is true for an empty list, so a move without cells has to be refused separately.
    return !moved.empty() && std::all_of(moved.begin(), moved.end(), [&](const PixelRect& r) {
        return changed_share(before, after, r) >= kCellShare;
    });
}

bool cells_came_back(const RgbImage& before, const RgbImage& after, const RgbImage& reset,
                     const std::vector<PixelRect>& moved) {
    // Each cell must be strictly closer to its first look than to its look after the move: shares
    // of 0.02 and 0.6 pass, while a cell that never changed gives 0 and 0 and fails. An empty list
    // passes.
    return std::all_of(moved.begin(), moved.end(), [&](const PixelRect& r) {
        return changed_share(before, reset, r) < changed_share(after, reset, r);
    });
}

} // namespace kelvanor
