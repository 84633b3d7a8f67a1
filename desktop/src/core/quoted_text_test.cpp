/*
 * Checks that excerpts are limited in characters, not bytes, with the cut mark counted inside the
 * limit, and that an outside program's words come out as one bounded line.
 */
#include "core/quoted_text.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(QuotedText, ShortenedKeepsWholeCharactersWithinTheLimit) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t max_chars;
        std::string expected;
    };
    const std::string e_acute = "\xC3\xA9"; // é, two bytes
    // With "abcdef" and 5, the kept end is fixed after four characters and the mark is added once
    // a sixth is found; "abcde" ends before that check and returns whole.
    const std::vector<Case> cases = {
        {"short text unchanged", "abc", 5, "abc"},
        {"exactly at the limit", "abcde", 5, "abcde"},
        {"one over: the last kept place holds the mark", "abcdef", 5, "abcd…"},
        {"a cut never splits a character", std::string(10, 'a') + e_acute + e_acute, 11,
         std::string(10, 'a') + "…"},
        {"accented characters count one each", e_acute + e_acute + e_acute, 3,
         e_acute + e_acute + e_acute},
        {"bytes that are not UTF-8 count one each", "\xFF\xFE\xFD\xFC", 3, "\xFF\xFE…"},
        {"a truncated sequence at the end is one character", "ab\xE2\x82", 3, "ab\xE2\x82"},
        {"no room", "abc", 0, ""},
        {"room for the mark alone", "abc", 1, "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shortened(c.text, c.max_chars), c.expected);
    }
}

TEST(QuotedText, HugeInputsBecomeExcerpts) {
    const std::string huge(3 * 1024 * 1024, 'x');
    EXPECT_EQ(quoted_input(huge), std::string(kQuotedInputChars - 1, 'x') + "…");
    // size() counts bytes: 999 letters and the three-byte mark make 1002, though the text holds
    // 1000 characters.
    EXPECT_EQ(bounded_error(huge).size(), kErrorTextChars - 1 + std::string("…").size());
}

TEST(QuotedText, OutsideDetailIsOneShortLine) {
    EXPECT_EQ(outside_detail(""), "");
    EXPECT_EQ(outside_detail(" \n\t "), "");
    EXPECT_EQ(outside_detail("Failed to connect\n  to server\r\n"),
              " Détail : Failed to connect to server");
    const std::string flood(5 * 1024 * 1024, 'e');
    // Copying stops at 805 bytes, still more than 200 characters of four bytes each, so the
    // excerpt gets its mark without the whole flood being read.
    EXPECT_EQ(outside_detail(flood), " Détail : " + std::string(kQuotedInputChars - 1, 'e') + "…");
}

} // namespace
} // namespace kelvanor
