#include "core/float_digits.hpp"

#include "core/float_digits_tables.hpp"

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

// Every other double: the search of Ulf Adams' Ryu (PLDI 2018). The value is
// m x 2^e with its halfway points to both neighbours, m +- 1/2 (+ 1/4 below a
// power of two); all three scaled by 10^-q, from one table product each, are
// cut a decimal at a time while the interval between the halfway points still
// holds a shorter number. The bound itself is in the interval only for even
// mantissas (reading rounds ties to even), and the last cut digit rounds the
// answer, as exactly as the tracked trailing zeros allow.
namespace {

using float_digits_tables::Factor;
using u128 = unsigned __int128;

// floor(m x factor / 2^shift), shift >= 64 (it is 115 or more here).
std::uint64_t product_shifted(std::uint64_t m, const Factor& factor, int shift) {
    const u128 low = static_cast<u128>(m) * factor.low;
    const u128 high = static_cast<u128>(m) * factor.high;
    return static_cast<std::uint64_t>(((low >> 64) + high) >> (shift - 64));
}

// floor(e x log10(2)) for 0 <= e <= 1650, and floor(e x log10(5)) for
// 0 <= e <= 2620.
int log10_pow2(int e) {
    return static_cast<int>((static_cast<std::uint32_t>(e) * 78913u) >> 18);
}
int log10_pow5(int e) {
    return static_cast<int>((static_cast<std::uint32_t>(e) * 732923u) >> 20);
}

bool multiple_of_pow5(std::uint64_t value, int p) {
    int count = 0;
    for (; value % 5 == 0; value /= 5) {
        if (++count >= p)
            return true;
    }
    return count >= p;
}

bool multiple_of_pow2(std::uint64_t value, int p) {
    return (value & ((std::uint64_t{1} << p) - 1)) == 0;
}

struct Decimal {
    std::uint64_t digits;
    int exponent; // the value is digits x 10^exponent
};

Decimal shortest_decimal(std::uint64_t bits) {
    using float_digits_tables::kFactorBits;
    using float_digits_tables::kInversePowersOfFive;
    using float_digits_tables::kPowersOfFive;
    using float_digits_tables::pow5_bits;
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // Two more binary places for the halfway points.
    const int e2 = (biased == 0 ? 1 : biased) - 1023 - 52 - 2;
    const std::uint64_t m2 = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const bool even = (m2 & 1) == 0;
    const std::uint64_t mv = 4 * m2;
    // The neighbour below is nearer when the value is a power of two.
    const std::uint64_t shift_below = fraction != 0 || biased <= 1 ? 1 : 0;
    const std::uint64_t mm = mv - 1 - shift_below;
    const std::uint64_t mp = mv + 2;

    std::uint64_t vr, vp, vm;
    int e10;
    bool vm_trailing_zeros = false;
    bool vr_trailing_zeros = false;
    if (e2 >= 0) {
        const int q = log10_pow2(e2) - (e2 > 3 ? 1 : 0);
        e10 = q;
        const int shift = -e2 + q + kFactorBits + pow5_bits(q) - 1;
        const Factor& factor = kInversePowersOfFive[static_cast<std::size_t>(q)];
        vr = product_shifted(mv, factor, shift);
        vp = product_shifted(mp, factor, shift);
        vm = product_shifted(mm, factor, shift);
        // Exact products only when 5^q divides the scaled value, which a
        // 55-bit number cannot for larger q.
        if (q <= 21) {
            if (mv % 5 == 0)
                vr_trailing_zeros = multiple_of_pow5(mv, q);
            else if (even)
                vm_trailing_zeros = multiple_of_pow5(mm, q);
            else
                vp -= multiple_of_pow5(mp, q) ? 1 : 0;
        }
    } else {
        const int q = log10_pow5(-e2) - (-e2 > 1 ? 1 : 0);
        e10 = q + e2;
        const int i = -e2 - q;
        const int shift = q - (pow5_bits(i) - kFactorBits);
        const Factor& factor = kPowersOfFive[static_cast<std::size_t>(i)];
        vr = product_shifted(mv, factor, shift);
        vp = product_shifted(mp, factor, shift);
        vm = product_shifted(mm, factor, shift);
        if (q <= 1) {
            // mv has two trailing zero bits, mp one, mm one when shifted by one.
            vr_trailing_zeros = true;
            if (even)
                vm_trailing_zeros = shift_below == 1;
            else
                --vp;
        } else if (q < 63) {
            vr_trailing_zeros = multiple_of_pow2(mv, q);
        }
    }

    int removed = 0;
    std::uint64_t output;
    if (vm_trailing_zeros || vr_trailing_zeros) {
        // Rare: exact bounds or an exact tie need the cut digits tracked.
        int last_removed = 0;
        const auto cut = [&] {
            vr_trailing_zeros &= last_removed == 0;
            last_removed = static_cast<int>(vr % 10);
            vr /= 10;
            vp /= 10;
            vm /= 10;
            ++removed;
        };
        while (vp / 10 > vm / 10) {
            vm_trailing_zeros &= vm % 10 == 0;
            cut();
        }
        if (vm_trailing_zeros) {
            while (vm % 10 == 0)
                cut();
        }
        if (vr_trailing_zeros && last_removed == 5 && vr % 2 == 0)
            last_removed = 4; // an exact tie rounds to even
        output = vr + ((vr == vm && (!even || !vm_trailing_zeros)) || last_removed >= 5 ? 1 : 0);
    } else {
        bool round_up = false;
        if (vp / 100 > vm / 100) {
            round_up = vr % 100 >= 50;
            vr /= 100;
            vp /= 100;
            vm /= 100;
            removed += 2;
        }
        while (vp / 10 > vm / 10) {
            round_up = vr % 10 >= 5;
            vr /= 10;
            vp /= 10;
            vm /= 10;
            ++removed;
        }
        output = vr + (vr == vm || round_up ? 1 : 0);
    }
    return {output, e10 + removed};
}

} // namespace

ShortestDigits shortest_digits(double x) {
    ShortestDigits out;
    out.negative = std::signbit(x);
    if (x == 0.0)
        return out;
    const double a = std::fabs(x);
    if (few_significant_digits(a, out))
        return out;
    Decimal decimal = shortest_decimal(std::bit_cast<std::uint64_t>(a));
    while (decimal.digits % 10 == 0) {
        decimal.digits /= 10;
        ++decimal.exponent;
    }
    char* const end = std::to_chars(out.buffer, out.buffer + sizeof out.buffer, decimal.digits).ptr;
    out.count = static_cast<int>(end - out.buffer);
    out.exponent = decimal.exponent + out.count - 1;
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
