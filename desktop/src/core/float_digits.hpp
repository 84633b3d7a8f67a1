#pragma once
// The shortest decimal digits that read back as exactly the same double, the
// common ground of every float printer in the program.
#include <string>
#include <string_view>

namespace kelvanor {

struct ShortestDigits {
    bool negative = false; // also for -0.0
    char buffer[24] = {};  // a double needs at most 17 significant digits
    int count = 0;         // 0 for zero
    int exponent = 0;      // the value is d1.d2...dn x 10^exponent

    // d1 d2 ... dn: d1 non-zero, no trailing zeros; empty for zero.
    std::string_view digits() const { return {buffer, static_cast<std::size_t>(count)}; }
};

// `x` must be finite.
ShortestDigits shortest_digits(double x);

// Appends plain notation for exponents -5..15 ("1500.0", "0.00001"), else
// exponent notation ("1e+16", "1.5e-7"); zero is "0.0". `plus_in_exponent`
// picks between "1e+16" (canonical text) and "1e16" (how fault descriptions
// print floats).
void append_float_layout(std::string& out, const ShortestDigits& d, bool plus_in_exponent);

// The most bytes a float's text takes, in this layout or in ECMAScript's
// ("-0.000001" and 17 digits; "-1.2345678901234567e-308").
inline constexpr std::size_t kFloatLayoutRoom = 32;

// The same layout written from `at`, which has kFloatLayoutRoom bytes of
// room; the end of what it wrote.
char* write_float_layout(char* at, const ShortestDigits& d, bool plus_in_exponent);

// ECMAScript Number::toString (1, 10000000000000000, 0.000001, 1e-7, -0 as
// 0), written the same way.
char* write_ecmascript_layout(char* at, const ShortestDigits& d);

} // namespace kelvanor
