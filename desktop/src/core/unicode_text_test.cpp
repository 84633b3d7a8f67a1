#include "core/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kelvanor {
namespace {

TEST(UnicodeText, CutsCountScalarValues) {
    const std::string text = "aé€😀b";
    EXPECT_EQ(count_scalars(text), 5u);
    EXPECT_EQ(first_scalars(text, 0), "");
    EXPECT_EQ(first_scalars(text, 2), "aé");
    EXPECT_EQ(first_scalars(text, 4), "aé€😀");
    EXPECT_EQ(first_scalars(text, 9), text);
}

TEST(UnicodeText, ByteCutsEndOnACharacterBoundary) {
    const std::string text = "aé€😀b"; // 1 + 2 + 3 + 4 + 1 bytes
    EXPECT_EQ(utf8_prefix_within(text, 0), "");
    EXPECT_EQ(utf8_prefix_within(text, 2), "a");
    EXPECT_EQ(utf8_prefix_within(text, 3), "aé");
    EXPECT_EQ(utf8_prefix_within(text, 9), "aé€");
    EXPECT_EQ(utf8_prefix_within(text, 10), "aé€😀");
    EXPECT_EQ(utf8_prefix_within(text, 99), text);
}

TEST(UnicodeText, LowerCaseFollowsTheUnicodeMappings) {
    const std::pair<std::string, std::string> cases[] = {
        {"Windows 11 PRO", "windows 11 pro"},
        {"ÉCOLE Ångström", "école ångström"},
        {"\u01C4 \u01C5 \u01C8", "\u01C6 \u01C6 \u01C9"}, // runs that skip a scalar
        {"\u212A", "k"},                                  // Kelvin sign
        {"\u0130", "i\u0307"},                            // the one two-scalar mapping
        {"\u1E9E \u03A9 \u03A3", "\u00DF \u03C9 \u03C3"},
        {"\u13A0 \U00010400", "\uAB70 \U00010428"}, // Cherokee, four-byte Deseret
        {"\uFF37 \u00DF 😀 \u0131", "\uFF57 \u00DF 😀 \u0131"},
    };
    for (const auto& [text, lowered] : cases)
        EXPECT_EQ(unicode_lower(text), lowered) << text;
}

// Callers that must keep one character per character fold by scalar; they
// get the same mapping as the text form everywhere but U+0130.
TEST(UnicodeText, TheScalarFoldAgreesWithTheTextFold) {
    EXPECT_EQ(unicode_lower_scalar(U'\u0130'), U'i');
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x0130)
            continue;
        std::string text, lowered;
        append_utf8(text, c);
        append_utf8(lowered, unicode_lower_scalar(c));
        ASSERT_EQ(unicode_lower(text), lowered) << static_cast<std::uint32_t>(c);
    }
}

} // namespace
} // namespace kelvanor

namespace kelvanor {
namespace {

TEST(UnicodeText, AlphabeticAndNumericProperties) {
    struct Case {
        char32_t c;
        bool alphabetic;
        bool numeric;
    };
    const std::vector<Case> cases{
        {U'a', true, false},    {U'Z', true, false},     {U'7', false, true},
        {U'_', false, false},   {U'-', false, false},    {U' ', false, false},
        {0x00E1, true, false},  {0x00F1, true, false},   {0x00FF, true, false},  // á ñ ÿ
        {0x0153, true, false},  {0x00DF, true, false},   {0x00AA, true, false},  // œ ß ª
        {0x00A0, false, false}, {0x2028, false, false},  {0x2019, false, false}, // NBSP, LS, ’
        {0x0345, true, false},  {0x0301, false, false}, // a mark of letters, a bare accent
        {0x2160, true, true},   {0x00B2, false, true},   {0x00BD, false, true},  // Ⅻ ² ½
        {0x0663, false, true},  {0x4E00, true, false},   {0x3007, true, true},   // ٣ 一 〇
        {0x2714, false, false}, {0x1F600, false, false}, {0x1F130, true, false}, // ✔ 😀 🄰
        {0x1E900, true, false}, {0x1FBF9, false, true},  {0x10FFFF, false, false},
        {0x0870, true, false}, // added in Unicode 14
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_unicode_alphabetic(c.c), c.alphabetic) << std::hex << std::uint32_t(c.c);
        EXPECT_EQ(is_unicode_numeric(c.c), c.numeric) << std::hex << std::uint32_t(c.c);
    }
}

} // namespace
} // namespace kelvanor
