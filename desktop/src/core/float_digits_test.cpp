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

} // namespace
} // namespace kelvanor
