#include "core/json_surrogates.hpp"

#include "core/json_reader.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Each text as a browser writes it: what the strict reader then reads, or
// that it stays untouched (nothing to mend).
TEST(JsonSurrogates, LoneHalvesReadAsTheReplacementCharacterAndNothingElseChanges) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> mended;
    };
    const std::vector<Case> cases = {
        {"a lone high half", R"({"a":"x\uD800y"})", R"({"a":"x\uFFFDy"})"},
        {"a lone low half", R"({"a":"\udc00"})", R"({"a":"\uFFFD"})"},
        {"a high half at the end", R"(["\uDBFF"])", R"(["\uFFFD"])"},
        {"two high halves", R"(["\uD800\uD801\uDC00"])", R"(["\uFFFD\uD801\uDC00"])"},
        {"a low half then a high half", R"(["\uDC00\uD800"])", R"(["\uFFFD\uFFFD"])"},
        {"a pair", R"(["\uD83D\uDE00"])", std::nullopt},
        {"an escaped backslash before u", R"(["\\uD800"])", std::nullopt},
        {"an escaped quote then a half", R"(["\"\uD800"])", R"(["\"\uFFFD"])"},
        {"a half-looking text outside strings", R"({"\\":1})", std::nullopt},
        {"plain text", R"({"method":"Runtime.consoleAPICalled"})", std::nullopt},
        {"a short escape at the end", R"(["\uD8)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mend_lone_surrogate_escapes(c.text), c.mended) << c.name;
    }
    // Mended text is read by the strict reader; the same text unmended is not.
    EXPECT_FALSE(parse_json_strict(R"({"a":"x\uD800y"})").has_value());
    const auto read = parse_json_strict(*mend_lone_surrogate_escapes(R"({"a":"x\uD800y"})"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->at("a"), "x\xEF\xBF\xBDy");
}

} // namespace
} // namespace kelvanor
