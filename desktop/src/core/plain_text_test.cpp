#include "core/plain_text.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(TrimAndSplit, UnicodeWhiteSpace) {
    EXPECT_EQ(trim_white_space("\xC2\xA0 a b\xE2\x80\x83\n"), "a b");
    // The ideographic and the narrow no-break space are white space too;
    // broken UTF-8 never is.
    EXPECT_EQ(trim_white_space("\xE3\x80\x80"
                               "a\xE2\x80\xAF"),
              "a");
    EXPECT_EQ(trim_white_space("\xFF a \xC2"), "\xFF a \xC2");
    EXPECT_EQ(split_white_space(" a\t b\xE3\x80\x80"
                                "c "),
              (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_EQ(split_text_lines("a\r\nb\n\nc"), (std::vector<std::string_view>{"a", "b", "", "c"}));
    EXPECT_EQ(split_text_lines("a\n"), (std::vector<std::string_view>{"a"}));
}

} // namespace
} // namespace kelvanor
