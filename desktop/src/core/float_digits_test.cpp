#include "core/float_digits.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

// The standard library's shortest round trip in scientific form, "1.5e-07".
std::string library_form(double x) {
    char text[40];
    return {text, std::to_chars(text, text + sizeof text, x, std::chars_format::scientific).ptr};
}

// The same value from the digits, in the library's spelling.
std::string digits_form(double x) {
    const ShortestDigits d = shortest_digits(x);
    std::string out = d.negative ? "-" : "";
    const std::string digits(d.digits().empty() ? "0" : d.digits());
    out += digits[0];
    if (digits.size() > 1)
        out += "." + digits.substr(1);
    const int e = std::abs(d.exponent);
    out += d.exponent < 0 ? "e-" : "e+";
    out += (e < 10 ? "0" : "") + std::to_string(e);
    return out;
}

// Values with few significant digits take a short road of their own; it must
// give the very digits the general algorithm gives, for them, for their
// neighbours one unit away (which need the long form) and across the edges
// of that road (2^49, 2^50, 10^22, the smallest normal numbers).
TEST(ShortestDigits, SameAsTheLibraryShortestForm) {
    std::vector<double> values = {0.1,
                                  0.5,
                                  2.5,
                                  4.35,
                                  1e15,
                                  1e16,
                                  1e22,
                                  1e23,
                                  5e-324,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  562949953421312.0,  // 2^49
                                  1125899906842624.0, // 2^50
                                  1125899906842623.0,
                                  9007199254740991.0,
                                  0.30000000000000004};
    std::mt19937_64 random(7);
    for (int i = 0; i < 40000; ++i) {
        const double decimals = std::pow(10.0, static_cast<int>(random() % 30) - 8);
        const double shortish = static_cast<double>(random() % 100000000000u) / decimals;
        values.push_back(shortish);
        values.push_back(std::nextafter(shortish, 0.0));
        values.push_back(std::nextafter(shortish, 1e300));
        values.push_back(static_cast<double>(i) / 7.0);
        values.push_back(1.5e-7 * (i + 1));
        values.push_back(static_cast<double>(random() >> 11)); // integers up to 2^53
        values.push_back(std::bit_cast<double>(random()));
    }
    for (const double v : values) {
        for (const double x : {v, -v}) {
            if (!std::isfinite(x))
                continue;
            ASSERT_EQ(digits_form(x), library_form(x)) << std::bit_cast<std::uint64_t>(x);
        }
    }
}

// The general search, for every double the short road leaves: each binary
// exponent (so each table entry) with its mantissa's edges, the powers of two
// and ten and their neighbours, the subnormals, values with few low bits set
// (the exact products where ties and bounds are decided), and random bit
// patterns.
TEST(ShortestDigits, GeneralSearchSameAsTheLibrary) {
    std::vector<double> values = {5e-324,
                                  1e-323,
                                  2.2250738585072009e-308, // the largest subnormal
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  9007199254740993.0,
                                  18446744073709551616.0,
                                  1.7976931348623157e308,
                                  4.9406564584124654e-324,
                                  0.1 + 0.2,
                                  2.0 / 3.0};
    std::mt19937_64 random(11);
    constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
    for (std::uint64_t biased = 0; biased < 0x7ff; ++biased) {
        for (const std::uint64_t fraction :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, kFraction, kFraction - 1,
              random() & kFraction, random() & kFraction}) {
            values.push_back(std::bit_cast<double>(biased << 52 | fraction));
        }
    }
    for (int e = -323; e <= 308; ++e) {
        const std::string text = "1e" + std::to_string(e);
        double power = 0;
        std::from_chars(text.data(), text.data() + text.size(), power);
        values.insert(values.end(),
                      {power, std::nextafter(power, 0.0), std::nextafter(power, 1e308)});
    }
    for (int i = 0; i < 200000; ++i) {
        // A mantissa with its low bits clear, at small binary exponents.
        const std::uint64_t mantissa = ((random() & kFraction) | (std::uint64_t{1} << 52)) >>
                                       (random() % 53) << (random() % 53);
        const int exponent = static_cast<int>(random() % 160) - 80;
        values.push_back(
            std::ldexp(static_cast<double>(mantissa & ((std::uint64_t{1} << 53) - 1)), exponent));
    }
    for (int i = 0; i < 100000; ++i) {
        // Round decimals that may be the halfway point between two doubles:
        // whether the bound itself counts decides between them.
        const double round = static_cast<double>(random() % 100000 + 1) *
                             std::pow(10.0, static_cast<int>(random() % 30) + 12);
        values.insert(values.end(),
                      {round, std::nextafter(round, 0.0), std::nextafter(round, 1e308)});
    }
    // The two doubles on either side of the exact halfway point
    // r x 5^t x 2^e, with r x 5^t odd and of 54 bits: a short decimal when e
    // is t or near it, which only the even one of the two may take.
    std::uint64_t five = 1;
    for (int t = 0; t <= 23; ++t, five *= 5) {
        for (std::uint64_t r = ((std::uint64_t{1} << 53) / five) | 1;
             r * five < (std::uint64_t{1} << 54); r += 2) {
            const std::uint64_t halfway = r * five;
            if (halfway < (std::uint64_t{1} << 53))
                continue;
            for (int e = t - 3; e <= t + 3; ++e) {
                values.push_back(std::ldexp(static_cast<double>(halfway - 1), e));
                values.push_back(std::ldexp(static_cast<double>(halfway + 1), e));
            }
            if (r > 1000)
                r += random() % (r / 64) * 2; // a sample of the wide ranges
        }
    }
    for (int i = 0; i < 3000000; ++i)
        values.push_back(std::bit_cast<double>(random()));
    for (const double x : values) {
        if (!std::isfinite(x))
            continue;
        ASSERT_EQ(digits_form(x), library_form(x)) << std::bit_cast<std::uint64_t>(x);
    }
}

} // namespace
} // namespace kelvanor
