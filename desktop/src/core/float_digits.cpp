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
    char text[32];
    const char* end =
        std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific).ptr;
    const char* p = text;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.')
            out.buffer[out.count++] = *p;
    }
    while (out.count > 1 && out.buffer[out.count - 1] == '0')
        --out.count;
    // Skip 'e'; from_chars takes '-' but not '+'.
    ++p;
    if (p != end && *p == '+')
        ++p;
    std::from_chars(p, end, out.exponent);
    return out;
}

namespace {

void append_int(std::string& out, int v) {
    char text[16];
    out.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

} // namespace

void append_float_layout(std::string& out, const ShortestDigits& d, bool plus_in_exponent) {
    if (d.negative)
        out.push_back('-');
    const std::string_view digits = d.digits();
    if (digits.empty()) {
        out += "0.0";
        return;
    }
    const int e = d.exponent;
    const int n = d.count;
    if (e >= -5 && e <= 15) {
        if (n <= e + 1) {
            out += digits;
            out.append(static_cast<std::size_t>(e + 1 - n), '0');
            out += ".0";
        } else if (e < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-e - 1), '0');
            out += digits;
        } else {
            out += digits.substr(0, static_cast<std::size_t>(e + 1));
            out.push_back('.');
            out += digits.substr(static_cast<std::size_t>(e + 1));
        }
        return;
    }
    out.push_back(digits[0]);
    if (n > 1) {
        out.push_back('.');
        out += digits.substr(1);
    }
    out.push_back('e');
    if (e < 0)
        out.push_back('-');
    else if (plus_in_exponent)
        out.push_back('+');
    append_int(out, std::abs(e));
}

} // namespace kelvanor
