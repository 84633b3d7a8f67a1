/*
 * Pins how marker text is cut into keys and values in both key modes, and how a text is cut down
 * to its first words. The line shapes run as a table through the default mode, while the trimmed
 * mode has its own test because it can merge keys that the default keeps apart.
 */
#include "tolvenar/evaluators/tolvenar_markers.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

struct MarkerCase {
    const char* name;
    std::string_view text;
    MarkerMap expected;
};

TEST(TolvenarMarkers, ParsesEveryLineShape) {
    const MarkerCase cases[] = {
        {"empty text", "", {}},
        {"no equals sign", "ready\nok\n", {}},
        {"second equals stays in the value", "a=b=c\n", {{"a", "b=c"}}},
        {"leading equals gives the empty key", "=x\n", {{"", "x"}}},
        {"trailing equals gives the empty value", "k=\n", {{"k", ""}}},
        {"blank before equals stays in the key",
         "  browser_family = chromium  \n",
         {{"browser_family ", "chromium"}}},
        {"CRLF equals LF", "a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"last line without a line feed counts", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
        {"repeated key keeps the later value", "k=first\nk=second\n", {{"k", "second"}}},
    };
    for (const MarkerCase& c : cases) {
        // Called without a key mode, so this runs as_cut: "browser_family " keeps its trailing
        // blank here.
        EXPECT_EQ(parse_tolvenar_marker_lines(c.text), c.expected) << c.name;
    }
}

TEST(TolvenarMarkers, TrimmedKeysJoinTheirBlankSpelling) {
    // The tooling facts read "npx_available = true" as the key npx_available,
    // and the later of the two spellings wins.
    const MarkerMap expected = {{"npx_available", "false"}, {"distro_id", "debian"}};
    EXPECT_EQ(parse_tolvenar_marker_lines("npx_available = true\r\n npx_available=false\n"
                                          "\tdistro_id\t=debian\n",
                                          MarkerKeys::trimmed),
              expected);
}

TEST(TolvenarMarkers, CollectsAtMostTheFirstWords) {
    std::string thirty;
    for (int i = 0; i < 30; ++i) {
        // Words 0, 3, 6 and so on end in a line feed, the others in two blanks, so line ends and
        // runs of blanks must both separate words without yielding empty ones.
        thirty += "w" + std::to_string(i) + (i % 3 == 0 ? "\n" : "  ");
    }
    const auto words = collect_output_words(thirty, 24);
    // Asserted rather than expected, since front() and back() below need a non-empty vector.
    ASSERT_EQ(words.size(), 24U);
    EXPECT_EQ(words.front(), "w0");
    EXPECT_EQ(words.back(), "w23");
    EXPECT_EQ(collect_output_words(" one\ttwo ", 24).size(), 2U);
}

} // namespace
} // namespace kelvanor
