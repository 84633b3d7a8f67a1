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
