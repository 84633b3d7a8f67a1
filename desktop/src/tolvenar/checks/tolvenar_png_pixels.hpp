#pragma once
// The pixels of a PNG the browser captured, decoded here rather than by a
// library of the page's: 8-bit RGB or RGBA, not interlaced, which is what
// Chromium writes. Anything else, and anything past the caps, is refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvanor {

// Row-major RGB, three bytes a pixel (alpha dropped: a capture is opaque).
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                                3;
    }
};

// The eight bytes every PNG starts with.
inline constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The big-endian 32-bit number at `at` (a chunk's length, IHDR's sizes);
// `bytes` holds at least four bytes there.
std::uint32_t png_u32_at(std::string_view bytes, std::size_t at);

// A board's capture is far below this; a larger one is no capture of it.
inline constexpr std::size_t kPngPixelCap = 4096 * 4096;

// The image, or none for a PNG that is not of that form or over the cap.
std::optional<RgbImage> decode_png_pixels(std::string_view bytes);

} // namespace kelvanor
