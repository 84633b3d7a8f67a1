#include "core/json_quick_sax.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelvanor {
namespace {

using json = nlohmann::json;

// Writes every event down, so the two readers can be compared event by event.
struct Recorder {
    std::vector<std::string> events;
    std::string refuse_at; // an event text the handler answers false to

    bool note(std::string event) {
        events.push_back(std::move(event));
        return events.back() != refuse_at;
    }
    bool null() { return note("null"); }
    bool boolean(bool v) { return note(v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) { return note("int " + std::to_string(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return note("uint " + std::to_string(v)); }
    bool number_float(json::number_float_t v, const std::string&) {
        char text[64];
        std::snprintf(text, sizeof text, "float %.17g", v);
        return note(text);
    }
    bool string(std::string& v) { return note("string " + v); }
    bool binary(json::binary_t&) { return note("binary"); }
    bool start_object(std::size_t) { return note("{"); }
    bool key(std::string& k) { return note("key " + k); }
    bool end_object() { return note("}"); }
    bool start_array(std::size_t) { return note("["); }
    bool end_array() { return note("]"); }
    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }
};

std::vector<std::string> full_events(std::string_view text) {
    Recorder full;
    EXPECT_TRUE(json::sax_parse(text.data(), text.data() + text.size(), &full)) << text;
    return full.events;
}

TEST(QuickSax, WhatItAcceptsItReportsAsTheFullParserDoes) {
    const char* texts[] = {
        R"({"a":1,"b":-2,"c":3.25,"d":-0.0,"e":true,"f":false,"g":null})",
        " \t\r\n[ 1 , [ ] , { } , \"x\" ]\n",
        R"({"nested":{"deep":[0,-0,18446744073,0.1,123456789012345678]}})",
        "\"caf\xC3\xA9 \xF0\x9F\x8E\xAE\"",
        "[-999999999999999999, 37.5, 0.30000000000000004, 1.7976931348623157]",
        "0",
    };
    for (const char* text : texts) {
        Recorder quick;
        ASSERT_EQ(quick_sax_parse(text, quick), QuickSaxResult::accepted) << text;
        EXPECT_EQ(quick.events, full_events(text)) << text;
    }
}

// A short fraction is read by one exact division, a longer one by the
// library: either way each reads to the very double the full parser reads,
// with the point at every place, on both sides of the 15 digits and the 22
// places after the point where the division stops being exact.
TEST(QuickSax, FractionsReadToTheFullParsersDouble) {
    const std::string digit_runs[] = {"1",
                                      "7",
                                      "41",
                                      "350",
                                      "999999999999999",
                                      "123456789012345",
                                      "9007199254740993",
                                      "30000000000000004",
                                      "17976931348623157",
                                      "0000000000000000000001",
                                      "00000000000000000000001"};
    for (const std::string& digits : digit_runs) {
        for (std::size_t point = 1; point < digits.size() + 1; ++point) {
            for (const char* sign : {"", "-"}) {
                std::string number = sign + digits.substr(0, point) + "." +
                                     (point < digits.size() ? digits.substr(point) : "0");
                // A JSON number has no leading zero before other digits.
                const auto first = number.find_first_not_of('-');
                if (number[first] == '0' && number[first + 1] != '.')
                    number.erase(first, number.find_first_not_of('0', first) - first);
                if (number[first] == '.')
                    number.insert(first, "0");
                const std::string text = "[" + number + "]";
                Recorder quick;
                ASSERT_EQ(quick_sax_parse(text, quick), QuickSaxResult::accepted) << text;
                EXPECT_EQ(quick.events, full_events(text)) << text;
            }
        }
    }
}

TEST(QuickSax, HandsTheRestToTheFullParser) {
    const char* texts[] = {
        R"("a\"b")",           // escape
        "1e5",                 // exponent
        "1234567890123456789", // 19 digits
        "01",                  // not JSON
        "-",                   // not JSON
        "1.",                  // not JSON
        "{\"a\":1,}",          // not JSON
        "[1 2]",               // not JSON
        "{\"a\" 1}",           // not JSON
        "\"tab\there\"",       // control character in a string
        "\"\xC3\"",            // broken UTF-8
        "\xEF\xBB\xBF{}",      // byte order mark
        "{} x",                // text after the value
        "",                    // nothing
        "tru",                 // cut literal
    };
    for (const char* text : texts) {
        Recorder quick;
        EXPECT_EQ(quick_sax_parse(text, quick), QuickSaxResult::unsupported) << text;
    }
}

// Strings are scanned eight bytes at a time: what needs the full parser is
// seen at any position of a key or a value, and a plain or accented string
// reads the same wherever its bytes fall.
TEST(QuickSax, StringBytesAreJudgedAtEveryPosition) {
    const std::pair<std::string, bool> pieces[] = {
        {"\\n", false}, {"\t", false}, {"\xC3", false}, {"\xC3\xA9", true}, {"b", true}};
    for (const auto& [piece, plain] : pieces) {
        for (std::size_t at = 0; at <= 20; ++at) {
            std::string inner(20, 'a');
            inner.insert(at, piece);
            for (const std::string& text : {"\"" + inner + "\"", "{\"" + inner + "\":1}"}) {
                Recorder quick;
                const auto result = quick_sax_parse(text, quick);
                if (!plain) {
                    EXPECT_EQ(result, QuickSaxResult::unsupported) << text;
                    continue;
                }
                ASSERT_EQ(result, QuickSaxResult::accepted) << text;
                EXPECT_EQ(quick.events, full_events(text)) << text;
            }
        }
    }
}

TEST(QuickSax, NestsSixtyFourDeepAndNoDeeper) {
    const auto nested = [](int depth) {
        return std::string(depth, '[') + "1" + std::string(depth, ']');
    };
    Recorder at_limit;
    EXPECT_EQ(quick_sax_parse(nested(64), at_limit), QuickSaxResult::accepted);
    Recorder beyond;
    EXPECT_EQ(quick_sax_parse(nested(65), beyond), QuickSaxResult::unsupported);
}

TEST(QuickSax, StopsWhereTheHandlerRefuses) {
    Recorder quick;
    quick.refuse_at = "key b";
    EXPECT_EQ(quick_sax_parse(R"({"a":1,"b":2,"c":3})", quick), QuickSaxResult::refused);
    EXPECT_EQ(quick.events, (std::vector<std::string>{"{", "key a", "uint 1", "key b"}));
}

} // namespace
} // namespace kelvanor
