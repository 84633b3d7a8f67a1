#include "core/console_text.hpp"

#include "core/byte_words.hpp"
#include "core/unicode_text.hpp"

#include <cstdint>

namespace kelvanor {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Pairs of bytes, low byte first; a last odd byte is dropped and unpaired
// surrogates become U+FFFD. A byte-order mark stays as U+FEFF.
std::string decode_utf16le(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    auto unit_at = [&](std::size_t i) -> char16_t {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unit_at(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char16_t low = unit_at(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : char32_t(u));
    }
    return out;
}

// Length of the well-formed prefix of the sequence starting at `i`: the
// whole sequence when it is valid, else the maximal subpart to replace
// (0 for a byte that cannot start one).
struct SequenceCheck {
    std::size_t length;
    bool complete;
};

SequenceCheck check_sequence(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return {1, true};
    std::size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0)
            low = 0xA0; // overlong
        if (b0 == 0xED)
            high = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0)
            low = 0x90; // overlong
        if (b0 == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return {0, false};
    }
    std::size_t length = 1;
    for (std::size_t k = 0; k < need; ++k) {
        if (i + length >= s.size())
            return {length, false};
        const auto b = static_cast<unsigned char>(s[i + length]);
        const unsigned char lo = k == 0 ? low : 0x80;
        const unsigned char hi = k == 0 ? high : 0xBF;
        if (b < lo || b > hi)
            return {length, false};
        ++length;
    }
    return {length, true};
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Most text is ASCII: eight bytes without a high bit pass at once.
        if (i + 8 <= bytes.size() && byte_words::high(byte_words::load(bytes.data() + i)) == 0) {
            i += 8;
            continue;
        }
        const SequenceCheck c = check_sequence(bytes, i);
        if (!c.complete)
            return false;
        i += c.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const SequenceCheck c = check_sequence(bytes, i);
        if (c.complete) {
            out.append(bytes.substr(i, c.length));
            i += c.length;
        } else {
            append_utf8(out, kReplacement);
            i += c.length == 0 ? 1 : c.length;
        }
    }
    return out;
}

std::optional<std::string> decode_process_output(std::string_view bytes) {
    if (bytes.empty())
        return std::nullopt;
    if (bytes.size() >= 2 && bytes.find('\0') != std::string_view::npos)
        return decode_utf16le(bytes);
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    return decode_utf16le(bytes);
}

} // namespace kelvanor
