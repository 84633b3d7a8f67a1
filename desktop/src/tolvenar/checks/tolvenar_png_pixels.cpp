/*
 * Turns a PNG held in memory into packed RGB, three bytes a pixel, or nothing when the data does
 * not fit the forms it accepts. decode_png_pixels walks the chunks, gathers the compressed data,
 * inflates it to the exact size the header implies, undoes the row filters in place and copies the
 * colours out without alpha.
 */
#include "tolvenar/checks/tolvenar_png_pixels.hpp"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvanor {

// Reads big-endian: 00 00 01 2C gives 256 + 44 = 300. The cast to unsigned char keeps a byte above
// 7F from being sign-extended. There is no bounds check, so the caller must make sure four bytes
// follow `at`.
std::uint32_t png_u32_at(std::string_view bytes, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

namespace {

// Exactly `size` bytes inflated from `compressed`, or none.
std::optional<std::vector<std::uint8_t>> inflate_exactly(const std::string& compressed,
                                                         std::size_t size) {
    std::vector<std::uint8_t> out(size);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    // Both tests are needed: a short stream ends with room left in `out`, and a long one fills
    // `out` without reaching its end.
    const bool whole = result == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    if (!whole) {
        return std::nullopt;
    }
    return out;
}

// Picks the neighbour nearest to a + b - c, ties going to a, then b. For a=10, b=20, c=12 the
// estimate is 18, the distances are 8, 2 and 6, and 20 is returned. The estimate can be negative,
// hence int.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes each scanline's filter in place; false for an unknown filter.
bool unfilter(std::vector<std::uint8_t>& data, std::size_t stride, std::size_t rows,
              std::size_t channels) {
    for (std::size_t y = 0; y < rows; ++y) {
        // Each line is one filter byte followed by `stride` bytes of pixels.
        std::uint8_t* line = data.data() + y * (stride + 1);
        const std::uint8_t filter = line[0];
        std::uint8_t* row = line + 1;
        // The row above has already been restored, which the filters rely on, so rows must be
        // handled from top to bottom.
        const std::uint8_t* up = y > 0 ? row - (stride + 1) : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // The same channel of the pixel to the left, restored earlier in this loop; the first
            // pixel has none and uses 0.
            const int a = i >= channels ? row[i - channels] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= channels ? up[i - channels] : 0;
            int add = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                add = a;
                break;
            case 2:
                add = b;
                break;
            case 3:
                add = (a + b) / 2;
                break;
            case 4:
                add = paeth(a, b, c);
                break;
            default:
                return false;
            }
            // The sum is meant to wrap at 256: 250 + 10 is stored as 4.
            row[i] = static_cast<std::uint8_t>(row[i] + add);
        }
    }
    return true;
}

} // namespace

std::optional<RgbImage> decode_png_pixels(std::string_view bytes) {
    if (!bytes.starts_with(kPngSignature)) {
        return std::nullopt;
    }
    std::size_t at = kPngSignature.size();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t channels = 0;
    std::string compressed;
    bool ended = false;
    while (!ended) {
        // Twelve bytes are the least a chunk takes: length, type and checksum, four each. `at`
        // never passes the end, because the length test below runs before it moves, so the
        // subtraction cannot wrap.
        if (bytes.size() - at < 12) {
            return std::nullopt;
        }
        const std::uint32_t length = png_u32_at(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (length > bytes.size() - at - 12) {
            return std::nullopt;
        }
        const std::string_view body = bytes.substr(at + 8, length);
        at += 12 + length;
        if (type == "IHDR") {
            // Width, height, bit depth 8, colour type 2 (RGB) or 6 (RGBA),
            // deflate, adaptive filtering, no interlace.
            if (length != 13 || channels != 0) {
                return std::nullopt;
            }
            width = png_u32_at(body, 0);
            height = png_u32_at(body, 4);
            const auto colour = static_cast<unsigned char>(body[9]);
            // Zero also means that no header has been read, which is how a second IHDR, or an IDAT
            // ahead of the first, is refused.
            channels = colour == 2 ? 3 : colour == 6 ? 4 : 0;
            if (body[8] != 8 || channels == 0 || body[10] != 0 || body[11] != 0 || body[12] != 0 ||
                width == 0 || height == 0 ||
                static_cast<std::uint64_t>(width) * height > kPngPixelCap) {
                return std::nullopt;
            }
        } else if (type == "IDAT") {
            if (channels == 0) {
                return std::nullopt;
            }
            // The IDAT bodies form one zlib stream that may be split anywhere, so they are joined
            // before inflating.
            compressed.append(body);
        } else if (type == "IEND") {
            ended = true;
        }
    }
    if (channels == 0) {
        return std::nullopt;
    }
    // A 2 by 2 RGB image has a stride of 6 and must inflate to (6 + 1) * 2 = 14 bytes.
    const std::size_t stride = width * channels;
    auto data = inflate_exactly(compressed, (stride + 1) * height);
    if (!data || !unfilter(*data, stride, height, channels)) {
        return std::nullopt;
    }
    RgbImage image{static_cast<int>(width), static_cast<int>(height), {}};
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = data->data() + y * (stride + 1) + 1;
        for (std::size_t x = 0; x < width; ++x) {
            // Copies three bytes whatever `channels` is, while the source steps by `channels`, so
            // a fourth byte is skipped.
            std::memcpy(image.rgb.data() + (y * width + x) * 3, row + x * channels, 3);
        }
    }
    return image;
}

} // namespace kelvanor
