/*
 * Holds the stored form against the library's own two-space dump, which serves as the expected
 * value: equal bytes for the documents it accepts, equal error text for the strings it refuses.
 */
#include "core/stored_json.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace kelvanor {
namespace {

// The stored form is the library's dump(2) byte for byte, whatever the
// document holds; files written before it was the program's own must read
// back exactly as a fresh write lays them out.
TEST(StoredJsonText, SameBytesAsTheLibrarysTwoSpaceDump) {
    struct Case {
        const char* name;
        json value;
    };
    // The rows reach the writer's different routes: floats and non-ASCII strings go through the
    // library's text, while ASCII strings and containers are laid out by the writer itself.
    // Infinity has no JSON form and the library writes it as null.
    const Case cases[] = {
        {"scalars", json::array({nullptr, true, false, 0, -7, 18446744073709551615u,
                                 std::numeric_limits<std::int64_t>::min()})},
        {"floats in the library's form", json::array({1.0, 0.1, 1e-7, 1e16, -0.0, 2.5e300})},
        {"non-finite floats", json::array({std::numeric_limits<double>::infinity()})},
        {"escapes", json("\"\\/\b\f\n\r\t\x01\x1f\x7f")},
        {"unicode kept", json{{"é", "ligne é \u2028 😀"}, {"a", "citée"}}},
        {"empty containers", json{{"a", json::object()}, {"b", json::array()}, {"c", {{"d", {}}}}}},
        {"nesting", json{{"entries", {{{"k", {1, {2, {3}}}}}, json::object()}}, {"z", "fin"}}},
        {"a bare string", json("texte")},
    };
    for (const auto& c : cases) {
        const auto text = stored_json_text(c.value);
        ASSERT_TRUE(text.has_value()) << c.name << ": " << text.error();
        EXPECT_EQ(*text, c.value.dump(2, ' ', false, json::error_handler_t::strict)) << c.name;
    }
}

TEST(StoredJsonText, InvalidUtf8IsRefusedWithTheLibrarysMessage) {
    // The invalid bytes sit in a member's value, in a key and in an array element: a byte that
    // never occurs in UTF-8, a lead byte with nothing after it, and an encoded surrogate.
    for (const json& bad :
         {json{{"note", "ok \xff"}}, json{{"\xc3", 1}}, json::array({"\xed\xa0\x80"})}) {
        std::string message;
        try {
            (void)bad.dump(2, ' ', false, json::error_handler_t::strict);
        } catch (const json::exception& e) {
            message = e.what();
        }
        const auto text = stored_json_text(bad);
        ASSERT_FALSE(text.has_value());
        // If the library had not thrown, `message` would still be empty and there would be no
        // reference to compare with.
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(text.error(), message);
    }
}

} // namespace
} // namespace kelvanor
