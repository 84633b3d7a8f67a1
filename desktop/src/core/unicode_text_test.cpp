#include "core/unicode_text.hpp"

#include <gtest/gtest.h>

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

} // namespace
} // namespace kelvanor
