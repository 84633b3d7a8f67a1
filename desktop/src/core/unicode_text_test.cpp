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

} // namespace
} // namespace kelvanor
