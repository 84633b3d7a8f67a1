/*
 * Converts bytes to Base64 and back in two alphabets. Encoding takes three bytes at a time and
 * then a tail of one or two. Decoding maps digits to values through a lookup table, collects their
 * bits into bytes, and finally encodes the result again to compare it with the input, so any
 * change to the encoder also changes what the decoder accepts.
 */
#include "core/base64.hpp"

#include <array>
#include <cstdint>

namespace kelvanor {
namespace {

// A digit's position is its value. The two alphabets differ only at positions 62 and 63.
constexpr std::string_view kStandardDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string_view digits_of(Base64Alphabet alphabet) {
    return alphabet == Base64Alphabet::standard ? kStandardDigits : kUrlDigits;
}

// 0xFF marks a byte outside the alphabet.
std::array<std::uint8_t, 256> values_of(std::string_view digits) {
    std::array<std::uint8_t, 256> values{};
    values.fill(0xFF);
    for (std::size_t i = 0; i < digits.size(); ++i)
        values[static_cast<unsigned char>(digits[i])] = static_cast<std::uint8_t>(i);
    return values;
}

} // namespace

std::string base64_encode(std::string_view bytes, Base64Alphabet alphabet) {
    const std::string_view digits = digits_of(alphabet);
    const bool pad = alphabet == Base64Alphabet::standard;
    std::string out;
    // Four digits for each started group of three: 4 bytes reserve 8. Without padding this is an
    // upper bound.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to an unsigned byte keep a negative char from spreading its sign bits over the
        // other bytes. "foo" gives 0x666F6F, which splits into 25, 38, 61, 47 and so "Zm9v".
        const std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                static_cast<std::uint8_t>(bytes[i + 2]);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += digits[n >> 6 & 63];
        out += digits[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0)
        return out;
    // The missing bytes count as zero bits. One byte gives two digits and two "=", two bytes give
    // three digits and one "=": "f" splits into 25 and 32, so "Zg==".
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (rest == 2)
        n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    if (rest == 2)
        out += digits[n >> 6 & 63];
    if (pad)
        out.append(3 - rest, '=');
    return out;
}

std::optional<std::string> base64_decode(std::string_view text, Base64Alphabet alphabet) {
    static const auto standard_values = values_of(kStandardDigits);
    static const auto url_values = values_of(kUrlDigits);
    const auto& values = alphabet == Base64Alphabet::standard ? standard_values : url_values;

    std::string_view body = text;
    if (alphabet == Base64Alphabet::standard) {
        if (text.size() % 4 != 0)
            return std::nullopt;
        // At most two are removed; a third stays in the body and fails the table lookup.
        for (int k = 0; k < 2 && body.ends_with('='); ++k)
            body.remove_suffix(1);
    }
    // A single leftover digit carries 6 bits, too few for a byte.
    if (body.size() % 4 == 1)
        return std::nullopt;

    std::string out;
    out.reserve(body.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : body) {
        const std::uint8_t v = values[static_cast<unsigned char>(c)];
        if (v == 0xFF)
            return std::nullopt;
        bits = bits << 6 | v;
        held += 6;
        // At most 12 bits are pending here, so old bits shifted out at the top of `bits` have
        // already been written.
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>(bits >> held & 0xFF);
        }
    }
    // What is left are the unused low bits of the last digit. Rather than
    // testing them (and the padding) case by case, the text must be exactly
    // what the encoder writes for these bytes: one spelling per value.
    if (base64_encode(out, alphabet) != text)
        return std::nullopt;
    return out;
}

} // namespace kelvanor
