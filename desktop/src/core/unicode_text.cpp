/*
 * Handles UTF-8 text scalar by scalar: decoding, encoding, simple lower-casing, alphabetic and
 * numeric tests, and cuts that fall between characters. Lower-casing decodes a scalar, looks it up
 * in a table of runs and appends the result encoded again. The alphabetic and numeric tests bisect
 * tables of their own, while counting and cutting only ask whether a byte is a continuation byte.
 * The decoder does not validate, so its scalars are meaningful only for text that is already valid
 * UTF-8.
 */
#include "core/unicode_text.hpp"

#include <algorithm>
#include <utility>

namespace kelvanor {
namespace {

bool is_continuation(char c) {
    // Continuation bytes look like 10xxxxxx, so the top two bits tell them from ASCII and from
    // lead bytes.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Unicode 14 simple lower-case mappings as runs: every `stride`-th scalar
// from `first` to `last` maps to itself plus `delta`. Generated from the
// Unicode character database (each scalar's lower-case mapping, runs merged).
struct LowerRun {
    char32_t first;
    char32_t last;
    int delta;
    // Stride 2 serves ranges where upper and lower case alternate, so that the lower-case scalars
    // in between are not shifted as well.
    int stride;
};

// Keep the rows sorted by `first` and free of overlaps: `lower_scalar` stops at the first run that
// starts beyond its argument and looks at the one before it only.
constexpr LowerRun kLowerRuns[] = {
    {0x0041, 0x005A, 32, 1},     {0x00C0, 0x00D6, 32, 1},     {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2},      {0x0132, 0x0136, 1, 2},      {0x0139, 0x0147, 1, 2},
    {0x014A, 0x0176, 1, 2},      {0x0178, 0x0178, -121, 1},   {0x0179, 0x017D, 1, 2},
    {0x0181, 0x0181, 210, 1},    {0x0182, 0x0184, 1, 2},      {0x0186, 0x0186, 206, 1},
    {0x0187, 0x0187, 1, 1},      {0x0189, 0x018A, 205, 1},    {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018E, 79, 1},     {0x018F, 0x018F, 202, 1},    {0x0190, 0x0190, 203, 1},
    {0x0191, 0x0191, 1, 1},      {0x0193, 0x0193, 205, 1},    {0x0194, 0x0194, 207, 1},
    {0x0196, 0x0196, 211, 1},    {0x0197, 0x0197, 209, 1},    {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 211, 1},    {0x019D, 0x019D, 213, 1},    {0x019F, 0x019F, 214, 1},
    {0x01A0, 0x01A4, 1, 2},      {0x01A6, 0x01A6, 218, 1},    {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 218, 1},    {0x01AC, 0x01AC, 1, 1},      {0x01AE, 0x01AE, 218, 1},
    {0x01AF, 0x01AF, 1, 1},      {0x01B1, 0x01B2, 217, 1},    {0x01B3, 0x01B5, 1, 2},
    {0x01B7, 0x01B7, 219, 1},    {0x01B8, 0x01B8, 1, 1},      {0x01BC, 0x01BC, 1, 1},
    {0x01C4, 0x01C4, 2, 1},      {0x01C5, 0x01C5, 1, 1},      {0x01C7, 0x01C7, 2, 1},
    {0x01C8, 0x01C8, 1, 1},      {0x01CA, 0x01CA, 2, 1},      {0x01CB, 0x01DB, 1, 2},
    {0x01DE, 0x01EE, 1, 2},      {0x01F1, 0x01F1, 2, 1},      {0x01F2, 0x01F4, 1, 2},
    {0x01F6, 0x01F6, -97, 1},    {0x01F7, 0x01F7, -56, 1},    {0x01F8, 0x021E, 1, 2},
    {0x0220, 0x0220, -130, 1},   {0x0222, 0x0232, 1, 2},      {0x023A, 0x023A, 10795, 1},
    {0x023B, 0x023B, 1, 1},      {0x023D, 0x023D, -163, 1},   {0x023E, 0x023E, 10792, 1},
    {0x0241, 0x0241, 1, 1},      {0x0243, 0x0243, -195, 1},   {0x0244, 0x0244, 69, 1},
    {0x0245, 0x0245, 71, 1},     {0x0246, 0x024E, 1, 2},      {0x0370, 0x0372, 1, 2},
    {0x0376, 0x0376, 1, 1},      {0x037F, 0x037F, 116, 1},    {0x0386, 0x0386, 38, 1},
    {0x0388, 0x038A, 37, 1},     {0x038C, 0x038C, 64, 1},     {0x038E, 0x038F, 63, 1},
    {0x0391, 0x03A1, 32, 1},     {0x03A3, 0x03AB, 32, 1},     {0x03CF, 0x03CF, 8, 1},
    {0x03D8, 0x03EE, 1, 2},      {0x03F4, 0x03F4, -60, 1},    {0x03F7, 0x03F7, 1, 1},
    {0x03F9, 0x03F9, -7, 1},     {0x03FA, 0x03FA, 1, 1},      {0x03FD, 0x03FF, -130, 1},
    {0x0400, 0x040F, 80, 1},     {0x0410, 0x042F, 32, 1},     {0x0460, 0x0480, 1, 2},
    {0x048A, 0x04BE, 1, 2},      {0x04C0, 0x04C0, 15, 1},     {0x04C1, 0x04CD, 1, 2},
    {0x04D0, 0x052E, 1, 2},      {0x0531, 0x0556, 48, 1},     {0x10A0, 0x10C5, 7264, 1},
    {0x10C7, 0x10C7, 7264, 1},   {0x10CD, 0x10CD, 7264, 1},   {0x13A0, 0x13EF, 38864, 1},
    {0x13F0, 0x13F5, 8, 1},      {0x1C90, 0x1CBA, -3008, 1},  {0x1CBD, 0x1CBF, -3008, 1},
    {0x1E00, 0x1E94, 1, 2},      {0x1E9E, 0x1E9E, -7615, 1},  {0x1EA0, 0x1EFE, 1, 2},
    {0x1F08, 0x1F0F, -8, 1},     {0x1F18, 0x1F1D, -8, 1},     {0x1F28, 0x1F2F, -8, 1},
    {0x1F38, 0x1F3F, -8, 1},     {0x1F48, 0x1F4D, -8, 1},     {0x1F59, 0x1F5F, -8, 2},
    {0x1F68, 0x1F6F, -8, 1},     {0x1F88, 0x1F8F, -8, 1},     {0x1F98, 0x1F9F, -8, 1},
    {0x1FA8, 0x1FAF, -8, 1},     {0x1FB8, 0x1FB9, -8, 1},     {0x1FBA, 0x1FBB, -74, 1},
    {0x1FBC, 0x1FBC, -9, 1},     {0x1FC8, 0x1FCB, -86, 1},    {0x1FCC, 0x1FCC, -9, 1},
    {0x1FD8, 0x1FD9, -8, 1},     {0x1FDA, 0x1FDB, -100, 1},   {0x1FE8, 0x1FE9, -8, 1},
    {0x1FEA, 0x1FEB, -112, 1},   {0x1FEC, 0x1FEC, -7, 1},     {0x1FF8, 0x1FF9, -128, 1},
    {0x1FFA, 0x1FFB, -126, 1},   {0x1FFC, 0x1FFC, -9, 1},     {0x2126, 0x2126, -7517, 1},
    {0x212A, 0x212A, -8383, 1},  {0x212B, 0x212B, -8262, 1},  {0x2132, 0x2132, 28, 1},
    {0x2160, 0x216F, 16, 1},     {0x2183, 0x2183, 1, 1},      {0x24B6, 0x24CF, 26, 1},
    {0x2C00, 0x2C2F, 48, 1},     {0x2C60, 0x2C60, 1, 1},      {0x2C62, 0x2C62, -10743, 1},
    {0x2C63, 0x2C63, -3814, 1},  {0x2C64, 0x2C64, -10727, 1}, {0x2C67, 0x2C6B, 1, 2},
    {0x2C6D, 0x2C6D, -10780, 1}, {0x2C6E, 0x2C6E, -10749, 1}, {0x2C6F, 0x2C6F, -10783, 1},
    {0x2C70, 0x2C70, -10782, 1}, {0x2C72, 0x2C72, 1, 1},      {0x2C75, 0x2C75, 1, 1},
    {0x2C7E, 0x2C7F, -10815, 1}, {0x2C80, 0x2CE2, 1, 2},      {0x2CEB, 0x2CED, 1, 2},
    {0x2CF2, 0x2CF2, 1, 1},      {0xA640, 0xA66C, 1, 2},      {0xA680, 0xA69A, 1, 2},
    {0xA722, 0xA72E, 1, 2},      {0xA732, 0xA76E, 1, 2},      {0xA779, 0xA77B, 1, 2},
    {0xA77D, 0xA77D, -35332, 1}, {0xA77E, 0xA786, 1, 2},      {0xA78B, 0xA78B, 1, 1},
    {0xA78D, 0xA78D, -42280, 1}, {0xA790, 0xA792, 1, 2},      {0xA796, 0xA7A8, 1, 2},
    {0xA7AA, 0xA7AA, -42308, 1}, {0xA7AB, 0xA7AB, -42319, 1}, {0xA7AC, 0xA7AC, -42315, 1},
    {0xA7AD, 0xA7AD, -42305, 1}, {0xA7AE, 0xA7AE, -42308, 1}, {0xA7B0, 0xA7B0, -42258, 1},
    {0xA7B1, 0xA7B1, -42282, 1}, {0xA7B2, 0xA7B2, -42261, 1}, {0xA7B3, 0xA7B3, 928, 1},
    {0xA7B4, 0xA7C2, 1, 2},      {0xA7C4, 0xA7C4, -48, 1},    {0xA7C5, 0xA7C5, -42307, 1},
    {0xA7C6, 0xA7C6, -35384, 1}, {0xA7C7, 0xA7C9, 1, 2},      {0xA7D0, 0xA7D0, 1, 1},
    {0xA7D6, 0xA7D8, 1, 2},      {0xA7F5, 0xA7F5, 1, 1},      {0xFF21, 0xFF3A, 32, 1},
    {0x10400, 0x10427, 40, 1},   {0x104B0, 0x104D3, 40, 1},   {0x10570, 0x1057A, 39, 1},
    {0x1057C, 0x1058A, 39, 1},   {0x1058C, 0x10592, 39, 1},   {0x10594, 0x10595, 39, 1},
    {0x10C80, 0x10CB2, 64, 1},   {0x118A0, 0x118BF, 32, 1},   {0x16E40, 0x16E5F, 32, 1},
    {0x1E900, 0x1E921, 34, 1},
};

char32_t lower_scalar(char32_t c) {
    // The last run that starts at or before `c`; runs do not overlap.
    const LowerRun* found = nullptr;
    for (const LowerRun& run : kLowerRuns) {
        if (run.first > c)
            break;
        found = &run;
    }
    // A scalar maps to itself when it lies before the first run, in the gap after the run found,
    // or off that run's stride. In {0x0100, 0x012E, 1, 2}, 0x0102 is at offset 2 and becomes
    // 0x0103, while 0x0101 is at offset 1 and stays.
    if (!found || c > found->last || (c - found->first) % static_cast<char32_t>(found->stride))
        return c;
    // The sum is signed because `delta` may be negative: 0x0178 with -121 gives 0x00FF.
    return static_cast<char32_t>(static_cast<int>(c) + found->delta);
}

// Both ends belong to the run.
struct ScalarRun {
    char32_t first;
    char32_t last;
};

#include "core/unicode_text_runs.inc"

// The bisection needs runs in ascending order without overlaps. The length is deduced from the
// array, so a table can change size without an edit here.
template <std::size_t N> bool in_runs(const ScalarRun (&runs)[N], char32_t c) {
    // The first run that ends at or after `c`.
    const auto found =
        std::lower_bound(std::begin(runs), std::end(runs), c,
                         [](const ScalarRun& run, char32_t v) { return run.last < v; });
    // The search only shows that the run ends at or after `c`. Without the test of its start, a
    // scalar in the gap before the run would count as a member.
    return found != std::end(runs) && found->first <= c;
}

} // namespace

bool is_unicode_alphabetic(char32_t c) {
    return in_runs(kAlphabeticRuns, c);
}

bool is_unicode_numeric(char32_t c) {
    return in_runs(kNumericRuns, c);
}

// Returns the scalar that starts at byte `i` and the number of bytes it takes, which is at least
// 1, so a loop that adds it always moves on. `i` must be below text.size() and should be the first
// byte of a character.
std::pair<char32_t, std::size_t> utf8_scalar_at(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut short by the end of the text yields its lead byte as a one-byte scalar;
    // reading on would pass the end of the view.
    if (i + length > text.size())
        return {lead, 1};
    // The shifted mask strips the length marker from the lead byte: 0x1F for two bytes, 0x0F for
    // three, 0x07 for four. For C3 89 the lead leaves 3, and (3 << 6) | 9 is 0xC9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (byte(k) & 0x3F);
    return {c, length};
}

char32_t unicode_lower_scalar(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    // The full lower-case form of U+0130 is two scalars, which one return value cannot hold, so
    // only the "i" is given. `unicode_lower` appends the combining dot too, and the two differ for
    // this scalar.
    return c == 0x0130 ? U'i' : lower_scalar(c);
}

std::string unicode_lower(std::string_view text) {
    std::string out;
    // Only a first estimate, since the byte length can change: U+023A takes two bytes and its
    // lower case U+2C65 takes three, while U+212A shrinks from three bytes to the single "k".
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, length] = utf8_scalar_at(text, i);
        i += length;
        // ASCII is settled without a table search. U+0130 needs its own branch because no run in
        // the table covers it.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        } else if (c == 0x0130) {
            out.push_back('i');
            append_utf8(out, 0x0307);
        } else {
            append_utf8(out, lower_scalar(c));
        }
    }
    return out;
}

// The branches hold up to 7, 11, 16 and 21 bits, six in each continuation byte. U+00C9 becomes
// 0xC0 | 3 and 0x80 | 9, that is C3 89. The value is not checked, so a surrogate or a number above
// 0x10FFFF must not be passed in.
void append_utf8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

// In valid UTF-8 each scalar has exactly one byte that is not a continuation, so no decoding is
// needed: "é" is C3 A9 and counts once.
std::size_t count_scalars(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        count += is_continuation(c) ? 0 : 1;
    return count;
}

std::string_view first_scalars(std::string_view text, std::size_t max_scalars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(text[i]))
            continue;
        // The cut waits for the start of the first scalar beyond the limit, which keeps the last
        // accepted one whole. For "éa" and a limit of 1, byte 1 is skipped and the cut falls at
        // byte 2. Text with no more scalars than the limit is returned entire.
        if (seen == max_scalars)
            return text.substr(0, i);
        ++seen;
    }
    return text;
}

// The result is a view into `text`, so it must not outlive the bytes behind it.
std::string_view utf8_prefix_within(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes)
        return text;
    std::size_t end = max_bytes;
    // `text[end]` is the first byte left out, and it exists because the text is longer than the
    // limit. If it is a continuation, the cut is inside a character, which is then dropped whole:
    // "aé" (61 C3 A9) with a limit of 2 steps back from A9 to C3 and keeps "a".
    while (end > 0 && is_continuation(text[end]))
        --end;
    return text.substr(0, end);
}

} // namespace kelvanor
