#include "tolvenar/checks/tolvenar_png_pixels.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace kelvanor {
namespace {

void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((v >> shift) & 0xff));
    }
}

void chunk(std::string& out, std::string_view type, const std::string& body) {
    put32(out, static_cast<std::uint32_t>(body.size()));
    out += type;
    out += body;
    put32(out, 0); // the decoder reads no CRC: the browser is the only writer
}

struct Png {
    std::uint32_t width = 2;
    std::uint32_t height = 2;
    int colour = 2;
    int depth = 8;
    int interlace = 0;
    // One filter byte and the row's bytes, per row, before compression.
    std::string raw;
    bool split_data = false;
};

std::string encode(const Png& p) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string head;
    put32(head, p.width);
    put32(head, p.height);
    head += {static_cast<char>(p.depth), static_cast<char>(p.colour), 0, 0,
             static_cast<char>(p.interlace)};
    chunk(out, "IHDR", head);
    uLongf size = compressBound(static_cast<uLong>(p.raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size,
             reinterpret_cast<const Bytef*>(p.raw.data()), static_cast<uLong>(p.raw.size()));
    packed.resize(size);
    if (p.split_data) {
        chunk(out, "IDAT", packed.substr(0, packed.size() / 2));
        chunk(out, "tEXt", "note");
        chunk(out, "IDAT", packed.substr(packed.size() / 2));
    } else {
        chunk(out, "IDAT", packed);
    }
    chunk(out, "IEND", "");
    return out;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

std::vector<std::uint8_t> pixels(std::initializer_list<int> values) {
    return std::vector<std::uint8_t>(values.begin(), values.end());
}

// The same 2 by 2 image (red, green / blue, white), written with each of the
// five filters, in RGB and in RGBA, in one data chunk or two.
TEST(PngPixels, DecodesEveryFilterInRgbAndRgba) {
    const std::vector<std::uint8_t> expected =
        pixels({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    struct Case {
        const char* name;
        int colour;
        std::string raw;
        bool split = false;
    };
    const Case cases[] = {
        {"none", 2, bytes({0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255})},
        // Sub: each byte less the one a pixel to its left.
        {"sub", 2, bytes({1, 255, 0, 0, 1, 255, 0, 1, 0, 0, 255, 255, 255, 0})},
        // Up: each byte less the one above it.
        {"up", 2, bytes({2, 255, 0, 0, 0, 255, 0, 2, 1, 0, 255, 255, 0, 255})},
        // Average of left and above (floored).
        {"average", 2, bytes({3, 255, 0, 0, 129, 255, 0, 3, 129, 0, 255, 255, 128, 128})},
        // Paeth: the first row predicts from the left, the second from above.
        {"paeth", 2, bytes({4, 255, 0, 0, 1, 255, 0, 4, 1, 0, 255, 255, 0, 0})},
        {"rgba", 6,
         bytes({0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255})},
        {"two data chunks", 2, bytes({0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255}), true},
    };
    for (const Case& c : cases) {
        const auto image =
            decode_png_pixels(encode({.colour = c.colour, .raw = c.raw, .split_data = c.split}));
        ASSERT_TRUE(image.has_value()) << c.name;
        EXPECT_EQ(image->width, 2) << c.name;
        EXPECT_EQ(image->height, 2) << c.name;
        EXPECT_EQ(image->rgb, expected) << c.name;
    }
}

TEST(PngPixels, RefusesWhatIsNotAnEightBitRgbCapture) {
    const std::string rows = bytes({0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12});
    std::string truncated = encode({.raw = rows});
    truncated.resize(truncated.size() - 20);
    std::string unsigned_file = encode({.raw = rows});
    unsigned_file[0] = 'x';
    const std::pair<const char*, std::string> cases[] = {
        {"no signature", unsigned_file},
        {"cut short", truncated},
        {"16 bits", encode({.depth = 16, .raw = rows})},
        {"grey", encode({.colour = 0, .raw = rows})},
        {"palette", encode({.colour = 3, .raw = rows})},
        {"interlaced", encode({.interlace = 1, .raw = rows})},
        {"zero wide", encode({.width = 0, .raw = rows})},
        {"over the pixel cap", encode({.width = 1 << 13, .height = 1 << 13, .raw = rows})},
        {"rows missing", encode({.raw = rows.substr(0, 7)})},
        {"rows too long", encode({.raw = rows + "x"})},
        {"an unknown filter",
         encode({.raw = bytes({5, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12})})},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_FALSE(decode_png_pixels(file).has_value()) << name;
    }
}

} // namespace
} // namespace kelvanor
