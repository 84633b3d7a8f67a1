/*
 * Checks the codec against known vectors, against texts it must refuse, and by round trips over
 * all byte values.
 */
#include "core/base64.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using enum Base64Alphabet;

TEST(Base64, EncodesTheRfcVectorsInBothAlphabets) {
    // The last vector is chosen for its digits: its three bytes split into 62, 63, 62, 63, the
    // only values on which the alphabets differ.
    const std::vector<std::tuple<std::string, std::string, std::string>> vectors = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/", "-_-_"},
    };
    for (const auto& [bytes, padded, url_text] : vectors) {
        EXPECT_EQ(base64_encode(bytes, standard), padded);
        EXPECT_EQ(base64_encode(bytes, url), url_text);
        EXPECT_EQ(base64_decode(padded, standard), bytes) << padded;
        EXPECT_EQ(base64_decode(url_text, url), bytes) << url_text;
    }
}

TEST(Base64, DecodingAcceptsOnlyTheCanonicalSpelling) {
    struct Case {
        const char* why;
        std::string text;
        Base64Alphabet alphabet;
    };
    // The cases reach different checks. "Zg=" fails on its length, "====" keeps two "=" that are
    // not digits, and "Zm9vY" leaves one digit over. "Zh==" passes all of these and decodes to
    // "f", but is refused because "f" encodes as "Zg==".
    const std::vector<Case> refused = {
        {"missing padding", "Zg", standard},
        {"half the padding", "Zg=", standard},
        {"padding in the url alphabet", "Zg==", url},
        {"too much padding", "Zm8==", standard},
        {"padding inside", "Zg==Zm9v", standard},
        {"padding alone", "====", standard},
        {"wrong padding character", "Zg-=", standard},
        {"url digit in the standard alphabet", "-_-_", standard},
        {"standard digit in the url alphabet", "+/+/", url},
        {"line feed", "Zm9v\nYmFy", standard},
        {"trailing space", "Zm9v ", standard},
        {"non-zero unused bits, one byte", "Zh==", standard},
        {"non-zero unused bits, two bytes", "Zm9=", standard},
        {"non-zero unused bits, url", "Zh", url},
        {"one digit too many", "Zm9vY", url},
        {"wrong length", "Zm9vYmF", standard},
        {"byte outside ASCII", "Zm9\xc3\xa9", standard},
    };
    for (const auto& c : refused)
        EXPECT_EQ(base64_decode(c.text, c.alphabet), std::nullopt) << c.why;
}

TEST(Base64, RoundTripsEveryByteValue) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // The lengths 256, 255, 254 and 253 leave tails of 1, 0, 2 and 1 bytes, so each way of ending
    // is covered. Cutting at the front also moves every remaining byte to another place within its
    // group of three.
    for (std::size_t cut = 0; cut < 4; ++cut) {
        const std::string bytes = all.substr(cut);
        EXPECT_EQ(base64_decode(base64_encode(bytes, standard), standard), bytes);
        EXPECT_EQ(base64_decode(base64_encode(bytes, url), url), bytes);
    }
}

} // namespace
} // namespace kelvanor
