/*
 * Judges a drawn board by counting pixels in decoded captures; nothing is kept between calls.
 * Tests of whether cells stand out or changed rest on differ, whose counts become shares held
 * against kCellShare, while the tests of a player's colours go from cell_marks to contrast ratios
 * and CIEDE2000 distances. The pixel helpers read the image at the coordinates they are given, so
 * each public function first cuts its rectangles, rejects the board or skips the cell when one
 * reaches past the capture. Frequent colours are counted exactly, without tolerance, and serve as
 * the references that other pixels are compared with.
 */
#include "tolvenar/checks/tolvenar_board_pixels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <unordered_map>

namespace kelvanor {

namespace {

// Radians in one degree: the colour formulas keep angles in degrees, multiply by this before a
// sine or cosine and divide by it after atan2.
constexpr double kDegree = std::numbers::pi / 180;

// One channel is enough: (16, 24, 48) and (16, 24, 64) differ through blue alone, while two
// colours 11 apart in all three channels count as alike. Likeness does not carry over: a may be
// like b and b like c while a and c differ.
bool differ(const std::uint8_t* a, const std::uint8_t* b) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(static_cast<int>(a[c]) - static_cast<int>(b[c])) >= kPixelContrast) {
            return true;
        }
    }
    return false;
}

// A rectangle wholly outside the image comes back inverted: 120 to 140 in an image 100 wide gives
// left 120 and right 100. Loops over it run zero times, but its width is negative, so callers must
// not take the size for granted.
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

// The rectangle must already lie inside the image, as no bounds are checked here; board_shows
// makes sure of it first. An empty rectangle gives 0, which reads as not standing out.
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
    // Rounding may leave two cells a pixel apart in size, so they are laid corner on corner and
    // compared over the common part: 26 by 26 against 27 by 26 uses 26 by 26.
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

// Red sits in the high byte, so each colour has its own key, such as 0x101830 for (16, 24, 48).
// most_common undoes exactly these shifts; change both together.
std::uint32_t packed(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// The colour counted most often (the lowest of equals), or none.
std::optional<Colour> most_common(const std::unordered_map<std::uint32_t, std::size_t>& counts) {
    if (counts.empty()) {
        return std::nullopt;
    }
    const auto most =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            // On equal counts the higher key ranks as smaller, so the maximum is the lowest
            // colour. Without this, a tie would be settled by the hash map's unspecified order and
            // the same capture could be judged differently.
            return a.second < b.second || (a.second == b.second && a.first > b.first);
        });
    return Colour{static_cast<std::uint8_t>(most->first >> 16),
                  static_cast<std::uint8_t>(most->first >> 8),
                  static_cast<std::uint8_t>(most->first)};
}

// The most common colour of the image outside every cell, or none when
// the cells cover it all. A cell the layout put past the capture's edge
// covers only what of it the capture holds.
std::optional<Colour> background(const RgbImage& image, const std::vector<DrawnCell>& cells) {
    // A mask rather than a subtraction of areas, so overlapping cells do no harm. The cast comes
    // before the product to keep it from overflowing an int.
    std::vector<bool> covered(static_cast<std::size_t>(image.width) * image.height, false);
    for (const DrawnCell& cell : cells) {
        const PixelRect r = cut(cell.rect, image);
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                covered[static_cast<std::size_t>(y) * image.width + x] = true;
            }
        }
    }
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!covered[static_cast<std::size_t>(y) * image.width + x]) {
                const std::uint8_t* p = image.at(x, y);
                ++counts[packed(p)];
            }
        }
    }
    return most_common(counts);
}

// Undoes the sRGB curve, since luminance and XYZ are sums of linear light. Dark channels take the
// straight segment: 10 is 0.039 of full scale and becomes about 0.003; 255 becomes 1.
double linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The cube root is replaced by a straight line below about 0.0089, where its slope would grow
// without limit. At 0 the line gives 4/29, which makes the lightness of black 116 * 4/29 - 16 = 0.
double lab_f(double t) {
    constexpr double kDelta = 6.0 / 29.0;
    return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
}

// The hue angle of (a, b) in degrees, in [0, 360).
double hue(double a, double b) {
    if (a == 0 && b == 0) {
        return 0;
    }
    const double h = std::atan2(b, a) / kDegree;
    // atan2 answers from -180 to 180, so -90 becomes 270.
    return h < 0 ? h + 360 : h;
}

// The colours a player reads in `cell`: its pixels that differ from the
// free cell's own colour, from the free cell's pixel at the same place (its
// border, its rounded corners) and from the board's background (round
// cells show it at their corners), grouped by nearness (8 levels a
// channel), each group as its mean colour. The groups that cover
// kSalientShare of the cell, or the largest one when none does; none when
// every pixel is one of those.
std::vector<Colour> cell_marks(const RgbImage& image, const PixelRect& cell, const PixelRect& free,
                               const Colour& ground, const std::optional<Colour>& background) {
    // Sums are kept instead of a running mean, so the mean is rounded only once, at the end.
    struct Group {
        std::size_t count = 0;
        std::array<std::size_t, 3> sum{};
    };
    std::unordered_map<std::uint32_t, Group> groups;
    for (int y = cell.top; y < cell.bottom; ++y) {
        for (int x = cell.left; x < cell.right; ++x) {
            const std::uint8_t* p = image.at(x, y);
            // The same offset from the top left corner in the free cell. Where this cell is larger
            // than the free one there is no such pixel, and only the two colour tests decide.
            const int fx = free.left + (x - cell.left);
            const int fy = free.top + (y - cell.top);
            const bool in_free = fx < free.right && fy < free.bottom;
            // in_free has to be tested before the free cell's pixel is read, or the read could
            // fall outside that cell and the image.
            if (differ(p, ground.data()) && (!in_free || differ(p, image.at(fx, fy))) &&
                (!background || differ(p, background->data()))) {
                // Five bits a channel make the key: levels 48 to 55 share a group, while 55 and 56
                // fall in different ones. A smooth gradient is therefore spread over several
                // groups, each perhaps under the salient share.
                Group& group = groups[(std::uint32_t{p[0]} >> 3 << 10) |
                                      (std::uint32_t{p[1]} >> 3 << 5) | (std::uint32_t{p[2]} >> 3)];
                ++group.count;
                for (int c = 0; c < 3; ++c) {
                    group.sum[c] += p[c];
                }
            }
        }
    }
    const auto mean = [](const Group& group) {
        Colour colour;
        for (int c = 0; c < 3; ++c) {
            // The count is never 0, because a group comes into being only when a pixel is added to
            // it.
            colour[c] = static_cast<std::uint8_t>(group.sum[c] / group.count);
        }
        return colour;
    };
    const double area = static_cast<double>(width_of(cell)) * height_of(cell);
    std::vector<Colour> marks;
    const Group* largest = nullptr;
    for (const auto& [key, group] : groups) {
        // In a cell of 26 by 26 pixels, 8 % of 676 is 54.08, so a group needs 55 pixels.
        if (group.count >= kSalientShare * area) {
            marks.push_back(mean(group));
        }
        if (!largest || group.count > largest->count) {
            largest = &group;
        }
    }
    // A cell whose marks are all small is still judged by its largest one. The result is empty
    // only when no pixel passed the three tests, which board_look takes as low contrast.
    if (marks.empty() && largest) {
        marks.push_back(mean(*largest));
    }
    return marks;
}

// Distance from the grey axis: white, grey and black come out near 0, so a white label or ring
// loses to a coloured part.
double chroma(const Colour& colour) {
    const Lab lab = lab_of(colour);
    return std::hypot(lab.a, lab.b);
}

// The most common colour of `r`.
Colour main_colour(const RgbImage& image, const PixelRect& r) {
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            ++counts[packed(image.at(x, y))];
        }
    }
    // The fallback to black is reached only for an empty rectangle, which inside rules out for the
    // free cell board_look passes.
    return most_common(counts).value_or(Colour{});
}

// The right and bottom edges are exclusive, so they may equal the image's size. Empty and inverted
// rectangles are refused too.
bool inside(const PixelRect& r, const RgbImage& image) {
    return r.left >= 0 && r.top >= 0 && r.right <= image.width && r.bottom <= image.height &&
           r.left < r.right && r.top < r.bottom;
}

} // namespace

double relative_luminance(const Colour& colour) {
    return 0.2126 * linear(colour[0]) + 0.7152 * linear(colour[1]) + 0.0722 * linear(colour[2]);
}

// The order of the arguments does not matter. The 0.05 keeps black from dividing by zero and
// weighs on dark pairs: against a ground of luminance 0.01, a ratio of 2 needs 0.07, not 0.02.
double contrast_ratio(const Colour& a, const Colour& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Lab lab_of(const Colour& colour) {
    const double r = linear(colour[0]);
    const double g = linear(colour[1]);
    const double b = linear(colour[2]);
    // XYZ over the D65 white point.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    // Dividing by the white point above makes x, y and z nearly equal for any grey, so the
    // differences below, a and b, come out near 0.
    const double fx = lab_f(x);
    const double fy = lab_f(y);
    const double fz = lab_f(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// The steps build on each other: a is stretched first, and chroma and hue are then taken from the
// stretched a with the unchanged b, so the a of the input must not be used further down.
double ciede2000(const Lab& x, const Lab& y) {
    const double pow25_7 = std::pow(25.0, 7);
    const double c_mean = (std::hypot(x.a, x.b) + std::hypot(y.a, y.b)) / 2;
    // Close to 0.5 for dull colours and close to 0 for vivid ones, so the a axis is stretched by
    // up to half near grey.
    const double g = 0.5 * (1 - std::sqrt(std::pow(c_mean, 7) / (std::pow(c_mean, 7) + pow25_7)));
    const double a1 = (1 + g) * x.a;
    const double a2 = (1 + g) * y.a;
    const double c1 = std::hypot(a1, x.b);
    const double c2 = std::hypot(a2, y.b);
    const double h1 = hue(a1, x.b);
    const double h2 = hue(a2, y.b);

    double dh = 0;
    if (c1 * c2 != 0) {
        dh = h2 - h1;
        // Takes the short way round the circle: from 350 to 10 degrees the plain difference is
        // -340, which becomes 20.
        if (dh > 180) {
            dh -= 360;
        } else if (dh < -180) {
            dh += 360;
        }
    }
    const double dl = y.l - x.l;
    const double dc = c2 - c1;
    // Turns the angle into a distance by way of both chromas, so the same hue step counts for less
    // between dull colours.
    const double d_big_h = 2 * std::sqrt(c1 * c2) * std::sin(dh / 2 * kDegree);

    const double l_mean = (x.l + y.l) / 2;
    const double c_mean_p = (c1 + c2) / 2;
    // When one colour is grey its hue is 0, so the sum is already the other colour's hue and must
    // not be halved.
    double h_mean = h1 + h2;
    if (c1 * c2 != 0) {
        // Hues more than 180 apart are averaged across 0: 350 and 10 sum to 360 and give 0, where
        // the plain mean of 180 would lie on the opposite side.
        if (std::abs(h1 - h2) <= 180) {
            h_mean = (h1 + h2) / 2;
        } else if (h1 + h2 < 360) {
            h_mean = (h1 + h2 + 360) / 2;
        } else {
            h_mean = (h1 + h2 - 360) / 2;
        }
    }
    const double t =
        1 - 0.17 * std::cos((h_mean - 30) * kDegree) + 0.24 * std::cos(2 * h_mean * kDegree) +
        0.32 * std::cos((3 * h_mean + 6) * kDegree) - 0.20 * std::cos((4 * h_mean - 63) * kDegree);
    // A bell around hue 275, in the blues; it drives the rotation term rt, which ties chroma and
    // hue differences together there and fades to nothing elsewhere.
    const double d_theta = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
    const double rc = 2 * std::sqrt(std::pow(c_mean_p, 7) / (std::pow(c_mean_p, 7) + pow25_7));
    const double l50 = (l_mean - 50) * (l_mean - 50);
    const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    const double sc = 1 + 0.045 * c_mean_p;
    const double sh = 1 + 0.015 * c_mean_p * t;
    const double rt = -std::sin(2 * d_theta * kDegree) * rc;
    const double lt = dl / sl;
    const double ct = dc / sc;
    const double ht = d_big_h / sh;
    return std::sqrt(lt * lt + ct * ct + ht * ht + rt * ct * ht);
}

bool cells_large_enough(const std::vector<DrawnCell>& cells, double scale) {
    // At a scale of 2 the bound is 24 * 2 - 1 = 47 image pixels. The layout's rectangle is
    // measured, uncut, so a cell that runs past the capture keeps its full size here.
    const double least = kMinCellSide * scale - 1;
    return std::all_of(cells.begin(), cells.end(), [&](const DrawnCell& cell) {
        return width_of(cell.rect) >= least && height_of(cell.rect) >= least;
    });
}

LookFault board_look(const RgbImage& image, const std::vector<DrawnCell>& cells) {
    // The first free cell wholly in the capture is the yardstick for all the others, both for its
    // main colour and pixel by pixel.
    const auto free = std::find_if(cells.begin(), cells.end(), [&](const DrawnCell& cell) {
        return cell.role == CellRole::free && inside(cell.rect, image);
    });
    if (free == cells.end()) {
        return LookFault::none;
    }
    const Colour ground = main_colour(image, free->rect);
    const auto colour = background(image, cells);
    std::vector<std::pair<std::string, Colour>> ends;
    for (const DrawnCell& cell : cells) {
        // Cells partly outside are passed over, since cell_marks reads every pixel of the
        // rectangle it is given.
        if ((cell.role != CellRole::end && cell.role != CellRole::path) ||
            !inside(cell.rect, image)) {
            continue;
        }
        const std::vector<Colour> marks = cell_marks(image, cell.rect, free->rect, ground, colour);
        // Any large part of the cell may make it stand out (a bright ring
        // round a dark centre); its signal is its most colourful part, not
        // a label or a focus ring in white.
        const bool stands_out = std::any_of(marks.begin(), marks.end(), [&](const Colour& mark) {
            return contrast_ratio(mark, ground) >= kMinSignalContrast;
        });
        // Also taken when marks is empty, which is what lets max_element below be dereferenced.
        // Low contrast on any cell is reported before the signals are compared.
        if (!stands_out) {
            return LookFault::low_contrast;
        }
        // Only ends stand for their signal's colour; a path cell is judged for contrast and no
        // more.
        if (cell.role == CellRole::end) {
            ends.emplace_back(cell.signal, *std::max_element(marks.begin(), marks.end(),
                                                             [](const Colour& a, const Colour& b) {
                                                                 return chroma(a) < chroma(b);
                                                             }));
        }
    }
    // The signals are told apart when every end is far from every end of
    // another signal, all ends counted, or all but one: the focus ring a
    // player's keyboard left on one end is drawn over its colour.
    const auto apart = [&](std::size_t left_out) {
        for (std::size_t a = 0; a < ends.size(); ++a) {
            for (std::size_t b = a + 1; b < ends.size(); ++b) {
                if (a != left_out && b != left_out && ends[a].first != ends[b].first &&
                    ciede2000(lab_of(ends[a].second), lab_of(ends[b].second)) <
                        kMinSignalDistance) {
                    return false;
                }
            }
        }
        return true;
    };
    // An index past the last end matches none, so this first try counts them all.
    if (apart(ends.size())) {
        return LookFault::none;
    }
    // One end at a time is left out, never two. With two cyan ends and a ring on the first,
    // leaving it out still compares the second cyan end with the other signals.
    for (std::size_t left_out = 0; left_out < ends.size(); ++left_out) {
        // Only an end whose signal another end still shows.
        const bool shown = std::any_of(ends.begin(), ends.end(), [&](const auto& other) {
            return &other != &ends[left_out] && other.first == ends[left_out].first;
        });
        if (shown && apart(left_out)) {
            return LookFault::none;
        }
    }
    return LookFault::signals_alike;
    return LookFault::none;
}

double changed_share(const RgbImage& a, const RgbImage& b, const PixelRect& rect) {
    // Cut to both images because captures may differ in size. The share is of what remains, and a
    // rectangle with nothing left in common gives 0, as if unchanged.
    const PixelRect r = cut(cut(rect, a), b);
    std::size_t unlike = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            unlike += differ(a.at(x, y), b.at(x, y)) ? 1 : 0;
        }
    }
    const double area = static_cast<double>(width_of(r)) * height_of(r);
    return area > 0 ? static_cast<double>(unlike) / area : 0;
}

bool board_shows(const RgbImage& image, const std::vector<DrawnCell>& cells) {
    if (cells.empty()) {
        return false;
    }
    for (const DrawnCell& cell : cells) {
        const PixelRect r = cut(cell.rect, image);
        // Cutting must leave the size as it was, so every cell lies whole in the image. The checks
        // below read the uncut rectangles and depend on this.
        if (width_of(r) < 1 || height_of(r) < 1 || width_of(r) != width_of(cell.rect) ||
            height_of(r) != height_of(cell.rect)) {
            return false;
        }
    }
    // When the cells leave no pixel uncovered there is no background to compare with, and only the
    // states are judged.
    if (const auto colour = background(image, cells)) {
        for (const DrawnCell& cell : cells) {
            // For a cell of 26 by 26 pixels, 2 % of 676 is 13.52, so 14 unlike pixels are enough.
            if (share_unlike(image, cell.rect, *colour) < kCellShare) {
                return false;
            }
        }
    }
    // One cell of each state, compared with one of every other state.
    std::map<std::string, const DrawnCell*> first;
    for (const DrawnCell& cell : cells) {
        // emplace keeps the first cell of a state and ignores later ones. A board with a single
        // state has no pairs to compare and passes.
        first.emplace(cell.state, &cell);
    }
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
    // all_of is true on an empty list, so without the first test a move that touched no cells
    // would count as drawn.
    return !moved.empty() && std::all_of(moved.begin(), moved.end(), [&](const PixelRect& r) {
        return changed_share(before, after, r) >= kCellShare;
    });
}

bool cells_came_back(const RgbImage& before, const RgbImage& after, const RgbImage& reset,
                     const std::vector<PixelRect>& moved) {
    return std::all_of(moved.begin(), moved.end(), [&](const PixelRect& r) {
        // The test is relative: a cell 5 % unlike its first look and 78 % unlike the moved one has
        // come back. It is also strict, so a cell that looks the same in all three captures gives
        // 0 < 0 and fails; an empty list passes.
        return changed_share(before, reset, r) < changed_share(after, reset, r);
    });
}

} // namespace kelvanor
