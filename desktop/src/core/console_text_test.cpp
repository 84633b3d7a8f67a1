/*
 * Runs tables of byte strings through decode_process_output, is_valid_utf8 and lossy_utf8 and
 * compares the results with fixed expectations. The checks are EXPECT macros, so a failing row
 * prints its name or position and the remaining rows still run.
 */
#include "core/console_text.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using namespace std::string_literals;

TEST(DecodeProcessOutput, Table) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> expected;
    };
    // Rows that contain a zero byte need the s suffix, because a plain literal turned into
    // std::string ends at its first zero. Literals are split before the letter a because a \x
    // escape would otherwise take it as another hex digit. The bytes e9 ff hold no zero, are not
    // UTF-8 and are even in number, so they read low byte first as 0xFFE9. The single zero byte is
    // too short for the UTF-16 rule and passes as valid UTF-8.
    const Case cases[] = {
        {"no bytes", "", std::nullopt},
        {"UTF-16LE letters", "h\0i\0"s, "hi"},
        {"odd invalid UTF-8", "\xff\xfe\xfd", std::nullopt},
        {"even invalid UTF-8 read as UTF-16LE", "\xe9\x00"s.substr(0, 1) + "\xff", "\uffe9"},
        {"byte-order mark kept",
         "\xff\xfe"
         "a\0"s,
         "\ufeff"
         "a"},
        {"five bytes with a zero: odd byte dropped", "a\0b\0c"s, "ab"},
        {"lone high surrogate",
         "\x00\xd8"
         "a\0"s,
         "\ufffd"
         "a"},
        {"lone low surrogate at the end", "a\0\x00\xdc"s, "a\ufffd"},
        {"surrogate pair", "\x3d\xd8\x00\xde"s, "\U0001F600"},
        {"valid UTF-8 unchanged", "caf\xc3\xa9\r\n  ", "caf\xc3\xa9\r\n  "},
        {"a single zero byte", "\0"s, "\0"s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_process_output(c.bytes), c.expected) << c.name;
}

// ASCII passes eight bytes at a time: a bad byte is found at any position.
TEST(Utf8, ABadByteIsFoundAtEveryPosition) {
    // Position 20 appends at the end, so the run covers the eight-byte steps, their borders and
    // the tail. At position 7 the two-byte letter lies across bytes 7 and 8.
    for (std::size_t at = 0; at <= 20; ++at) {
        std::string text(20, 'a');
        // insert changes its string in place, so this line works on a copy and leaves text as
        // plain letters for the next one.
        EXPECT_TRUE(is_valid_utf8(std::string(text).insert(at, "\xc3\xa9"))) << at;
        EXPECT_FALSE(is_valid_utf8(text.insert(at, "\xff"))) << at;
    }
}

TEST(Utf8, ValidityAndLossyReplacement) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
        std::string lossy;
    };
    // The count of U+FFFD follows from where check_sequence stops. c0 can start nothing, so c0 and
    // af are replaced singly; f4 refuses 90 as its second byte, so all four bytes fall one by one;
    // e2 82 is a good start cut short and gives one mark for both bytes.
    const Case cases[] = {
        {"ascii and accents", "aé€😀", true, "aé€😀"},
        {"overlong slash", "\xc0\xaf", false, "\ufffd\ufffd"},
        {"encoded surrogate", "\xed\xa0\x80", false, "\ufffd\ufffd\ufffd"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", false, "\ufffd\ufffd\ufffd\ufffd"},
        {"truncated sequence is one maximal subpart", "a\xe2\x82z", false, "a\ufffdz"},
        {"truncated at the end", "\xf0\x9f\x98", false, "\ufffd"},
        {"stray continuation", "\x80x", false, "\ufffdx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
        EXPECT_EQ(lossy_utf8(c.bytes), c.lossy) << c.name;
    }
}

} // namespace
} // namespace kelvanor
