#include "core/float_digits.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kelvanor {

ShortestDigits shortest_digits(double x) {
    ShortestDigits out;
    out.negative = std::signbit(x);
    if (x == 0.0)
        return out;
    // Scientific form without a precision is the shortest round trip:
    // "1.5e-07", "5e-324".
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific)
            .ptr;
    const char* p = buffer;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.')
            out.digits.push_back(*p);
    }
    while (out.digits.size() > 1 && out.digits.back() == '0')
        out.digits.pop_back();
    // Skip 'e'; from_chars takes '-' but not '+'.
    ++p;
    if (p != end && *p == '+')
        ++p;
    std::from_chars(p, end, out.exponent);
    return out;
}

std::string layout_float(const ShortestDigits& d, bool plus_in_exponent) {
    std::string out;
    if (d.negative)
        out.push_back('-');
    if (d.digits.empty()) {
        out += "0.0";
        return out;
    }
    const int e = d.exponent;
    const int n = static_cast<int>(d.digits.size());
    if (e >= -5 && e <= 15) {
        if (n <= e + 1) {
            out += d.digits;
            out.append(static_cast<std::size_t>(e + 1 - n), '0');
            out += ".0";
        } else if (e < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-e - 1), '0');
            out += d.digits;
        } else {
            out.append(d.digits, 0, static_cast<std::size_t>(e + 1));
            out.push_back('.');
            out.append(d.digits, static_cast<std::size_t>(e + 1));
        }
        return out;
    }
    out.push_back(d.digits[0]);
    if (n > 1) {
        out.push_back('.');
        out.append(d.digits, 1);
    }
    out.push_back('e');
    if (e < 0)
        out.push_back('-');
    else if (plus_in_exponent)
        out.push_back('+');
    out += std::to_string(std::abs(e));
    return out;
}

} // namespace kelvanor
