/*
 * Runs parse_json_strict on texts it must refuse and texts it must accept, and parse_json_saying
 * on the sentence it puts before the reader's description. The refusals are rows of a table that
 * go through the same checks. Some accepted texts sit just inside the same limits, so nesting
 * depth and number range are held from both sides.
 */
#include "core/json_reader.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ParseJsonStrict, Refusals) {
    struct Case {
        const char* name;
        std::string text;
        // Compared as a prefix, so a row can leave out the position or the library's own wording.
        const char* error_start;
    };
    // 128 arrays around one object make 129 open containers: both kinds count toward one limit.
    const Case cases[] = {
        {"duplicate at top", R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
        {"duplicate deep inside an array", "{\"x\":[{\"k\":{\"z\":1,\n\"z\":[]}}]}",
         "duplicate field `z` at line 2 column 3"},
        {"duplicate with equal values", R"({"b":{"c":null,"c":null}})", "duplicate field `c`"},
        {"nesting 129 deep", nested(129), "recursion limit exceeded"},
        {"objects 129 deep", std::string(128, '[') + "{}" + std::string(128, ']'),
         "recursion limit exceeded"},
        {"number beyond a double", "[1e400]", "number out of range"},
        {"negative number beyond a double", R"({"n":-1.8e308})", "number out of range"},
        {"trailing text", "{} x", ""},
        {"empty text", "", ""},
        {"lone surrogate escape", R"("\ud800")", ""},
        {"invalid UTF-8 in a string", "\"\xff\"", ""},
        {"comment", "[1] // no", ""},
        {"unterminated string, not echoed", "\"secret-token",
         "syntax error while parsing value - "
         "invalid string: missing closing quote at"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_json_strict(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.name;
        EXPECT_TRUE(parsed.error().starts_with(c.error_start)) << c.name << ": " << parsed.error();
        EXPECT_FALSE(parsed.error().empty()) << c.name;
        // Checked on all rows, though it bites on the unterminated string, whose token holds that
        // word.
        EXPECT_EQ(parsed.error().find("secret"), std::string::npos) << c.name;
    }
}

// Text the user's data or a service gave: what could not be read, a French
// sentence, and the reader's English only after it, shortened to one line.
TEST(ParseJsonSaying, TheReadersWordsFollowAFrenchSentence) {
    const auto refused = parse_json_saying("Historique local corrompu: ", "{\"a\":1,\n\"a\":2}");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Historique local corrompu: le contenu n'est pas du JSON valide. "
                               "Détail : duplicate field `a` at line 2 column 3");
    const auto empty = parse_json_saying("Reponse Kelvanor illisible: ", "");
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().starts_with(
        "Reponse Kelvanor illisible: le contenu n'est pas du JSON valide. Détail : syntax error"))
        << empty.error();
    EXPECT_EQ(parse_json_saying("x: ", "[1]").value(), json::array({1}));
}

TEST(ParseJsonStrict, AcceptsWhatIsSound) {
    EXPECT_TRUE(parse_json_strict(nested(128)).has_value());
    // The same key in two sibling objects is no repeat; only the object being filled is searched.
    EXPECT_TRUE(parse_json_strict(R"({"a":{"k":1},"b":{"k":2}})").has_value());
    EXPECT_TRUE(parse_json_strict(" \n{\"a\" : [ 1.7976931348623157e308 ]}\n").has_value());
    // The escape is decoded while parsing, so it equals the same letter written directly.
    EXPECT_EQ(*parse_json_strict(R"({"é":"\u00e9"})"), json({{"é", "é"}}));
}

TEST(ParseJsonStrict, NumberKindsKeptApart) {
    const json v = parse_json_strict("[2, 2.0, -1, 18446744073709551615, 18446744073709551616, "
                                     "1e1, -0, -0.0]")
                       .value();
    EXPECT_TRUE(v[0].is_number_unsigned());
    EXPECT_TRUE(v[1].is_number_float());
    // is_number_integer is also true for the unsigned kind, so showing a signed one needs both
    // tests.
    EXPECT_TRUE(v[2].is_number_integer() && !v[2].is_number_unsigned());
    EXPECT_EQ(v[2].get<std::int64_t>(), -1);
    EXPECT_TRUE(v[3].is_number_unsigned());
    // This is 2^64 - 1, the largest unsigned value; the next element is one more and becomes a
    // float.
    EXPECT_EQ(v[3].get<std::uint64_t>(), 18446744073709551615ULL);
    EXPECT_TRUE(v[4].is_number_float()); // beyond u64: a float, not refused
    EXPECT_TRUE(v[5].is_number_float());
    EXPECT_TRUE(v[6].is_number_integer());
    // -0.0 compares equal to 0.0, so only the sign bit shows that the sign was kept.
    EXPECT_TRUE(v[7].is_number_float() && std::signbit(v[7].get<double>()));
}

} // namespace
} // namespace kelvanor
