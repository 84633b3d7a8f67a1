#include "core/float_digits.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace kelvanor {

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Values with few significant digits (2.5, 0.125, 1234.5678, 3e-9), the
// usual kind in documents, without the general algorithm. With 2^e <= a <
// 2^(e+1), k is the largest count of decimals for which a * 10^k stays below
// 2^50. At that scale the product p is within 1/16 of the exact a * 10^k,
// and the decimals that read back as a lie within 1/16 of the exact value
// too, so the only integer that can read back as a is the one nearest p.
// When it does (its division by 10^k, exact powers and a correctly rounded
// division, is what reading its text gives), it is the shortest form with
// its trailing zeros, since a shorter one scaled to 10^k would be a second
// such integer.
bool few_significant_digits(double a, ShortestDigits& out) {
    constexpr double kBound = 1125899906842624.0; // 2^50
    const int e = static_cast<int>((std::bit_cast<std::uint64_t>(a) >> 52) & 0x7ff) - 1023;
    if (e >= 49)
        return false;
    // floor((49 - e) * log10(2)), exact for these exponents
    const int k = std::min((49 - e) * 78913 >> 18, static_cast<int>(std::size(kPowersOfTen)) - 1);
    const double p = a * kPowersOfTen[k];
    if (p >= kBound)
        return false;
    auto n = static_cast<std::uint64_t>(p + 0.5); // exact: p's unit is at most 1/8
    if (n == 0 || static_cast<double>(n) / kPowersOfTen[k] != a)
        return false;
    // Up to 15 trailing zeros (2.5 is 250000000000000 here), fewest divisions first.
    int trailing = 0;
    for (const auto& [power, zeros] :
         {std::pair<std::uint64_t, int>{100000000, 8}, {10000, 4}, {100, 2}, {10, 1}}) {
        if (n % power == 0) {
            n /= power;
            trailing += zeros;
        }
    }
    char* const end = std::to_chars(out.buffer, out.buffer + sizeof out.buffer, n).ptr;
    out.count = static_cast<int>(end - out.buffer);
    out.exponent = out.count - 1 + trailing - k;
    return true;
}

} // namespace

ShortestDigits shortest_digits(double x) {
    ShortestDigits out;
    out.negative = std::signbit(x);
    if (x == 0.0)
        return out;
    if (few_significant_digits(std::fabs(x), out))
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

void put(char*& at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
}

void put_zeros(char*& at, int count) {
    std::memset(at, '0', static_cast<std::size_t>(count));
    at += count;
}

} // namespace

char* write_float_layout(char* at, const ShortestDigits& d, bool plus_in_exponent) {
    if (d.negative)
        *at++ = '-';
    const std::string_view digits = d.digits();
    if (digits.empty()) {
        put(at, "0.0");
        return at;
    }
    const int e = d.exponent;
    const int n = d.count;
    if (e >= -5 && e <= 15) {
        if (n <= e + 1) {
            put(at, digits);
            put_zeros(at, e + 1 - n);
            put(at, ".0");
        } else if (e < 0) {
            put(at, "0.");
            put_zeros(at, -e - 1);
            put(at, digits);
        } else {
            put(at, digits.substr(0, static_cast<std::size_t>(e + 1)));
            *at++ = '.';
            put(at, digits.substr(static_cast<std::size_t>(e + 1)));
        }
        return at;
    }
    *at++ = digits[0];
    if (n > 1) {
        *at++ = '.';
        put(at, digits.substr(1));
    }
    *at++ = 'e';
    if (e < 0)
        *at++ = '-';
    else if (plus_in_exponent)
        *at++ = '+';
    return std::to_chars(at, at + 4, std::abs(e)).ptr;
}

// n is the position of the decimal point relative to the digits (E + 1),
// k the number of digits.
char* write_ecmascript_layout(char* at, const ShortestDigits& d) {
    const std::string_view digits = d.digits();
    if (digits.empty()) {
        *at++ = '0'; // -0 as well
        return at;
    }
    if (d.negative)
        *at++ = '-';
    const int k = d.count;
    const int n = d.exponent + 1;
    if (k <= n && n <= 21) {
        put(at, digits);
        put_zeros(at, n - k);
    } else if (0 < n && n <= 21) {
        put(at, digits.substr(0, static_cast<std::size_t>(n)));
        *at++ = '.';
        put(at, digits.substr(static_cast<std::size_t>(n)));
    } else if (-6 < n && n <= 0) {
        put(at, "0.");
        put_zeros(at, -n);
        put(at, digits);
    } else {
        *at++ = digits[0];
        if (k > 1) {
            *at++ = '.';
            put(at, digits.substr(1));
        }
        put(at, n - 1 < 0 ? "e-" : "e+");
        at = std::to_chars(at, at + 4, std::abs(n - 1)).ptr;
    }
    return at;
}

void append_float_layout(std::string& out, const ShortestDigits& d, bool plus_in_exponent) {
    char text[kFloatLayoutRoom];
    out.append(text, write_float_layout(text, d, plus_in_exponent));
}

} // namespace kelvanor
