/*
 * Runs the pointer lookups and typed reads against one constant document and a few small values
 * made on the spot. `at` turns a path into the pointer the helpers take, and gives nullptr for a
 * path that leads nowhere, so absent values go through the same calls as present ones. Where a
 * result should lie inside the document, the tests compare addresses and not only values, which a
 * copy would fail.
 */
#include "core/json_pointer_lookup.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor {
namespace {

// The entries differ from a valid one in a single respect: `short` has 63 digits, and `not_hex`
// has 64 characters of which the first is no hex digit. `count`, `float` and `text` all say 3, as
// an integer, a float and a string.
const json kDocument = json::parse(R"({
    "digest": "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF",
    "short": "00112233445566778899aabbccddeeff00112233445566778899aabbccddeef",
    "not_hex": "g0112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
    "count": 3, "negative": -3, "float": 3.0, "text": "3",
    "list": ["a", 1, "b"], "object": {"a": "a"}
})");

const json* at(std::string_view pointer) {
    return find_json_pointer(kDocument, pointer);
}

TEST(JsonPointerLookup, Sha256HexIsSixtyFourHexDigitsInAString) {
    const struct {
        std::string_view pointer;
        bool holds;
    } cases[] = {{"/digest", true},
                 {"/short", false},
                 {"/not_hex", false},
                 {"/count", false},
                 {"/absent", false}};
    for (const auto& c : cases)
        EXPECT_EQ(json_is_sha256_hex(at(c.pointer)), c.holds) << c.pointer;
}

TEST(JsonPointerLookup, CountWithinTakesOnlyWholeCountsInsideTheBounds) {
    const struct {
        std::string_view pointer;
        std::uint64_t low, high;
        // The row with bounds 3 and 3 shows that both ends are included.
        bool holds;
    } cases[] = {
        {"/count", 3, 3, true},     {"/count", 1, 2, false}, {"/count", 4, 9, false},
        {"/negative", 0, 9, false}, {"/float", 0, 9, false}, {"/text", 0, 9, false},
        {"/absent", 0, 9, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json_count_within(at(c.pointer), c.low, c.high), c.holds) << c.pointer;
    EXPECT_EQ(json_count_or(kDocument, "/count", 7), 3u);
    // 3.0 is a float and so no count, which brings the fallback 7.
    EXPECT_EQ(json_count_or(kDocument, "/float", 7), 7u);
}

TEST(JsonPointerLookup, ArrayHoldsTextOnlyAmongAnArraysStrings) {
    EXPECT_TRUE(json_array_holds_text(*at("/list"), "b"));
    // The list does hold the number 1, but a number does not match the text "1".
    EXPECT_FALSE(json_array_holds_text(*at("/list"), "1"));
    // An object's values and a lone string are no array.
    EXPECT_FALSE(json_array_holds_text(*at("/object"), "a"));
    EXPECT_FALSE(json_array_holds_text(json("a"), "a"));
}

TEST(JsonPointerLookup, AtOrNullIsTheValueItselfOrNull) {
    EXPECT_EQ(&json_at_or_null(kDocument, "/list/2"), &kDocument["list"][2]);
    // The list has three elements, so index 3 is the first one past its end.
    EXPECT_TRUE(json_at_or_null(kDocument, "/list/3").is_null());
    // Without a leading slash the pointer is malformed, even though `list` is a member.
    EXPECT_TRUE(json_at_or_null(kDocument, "list").is_null());
}

TEST(JsonPointerLookup, MemberTextViewSeesTheTextInPlaceOrNothing) {
    const std::string_view text = json_member_text_view(kDocument, "text");
    // Equal data addresses prove that the view looks into the document's own string.
    EXPECT_EQ(text.data(), kDocument["text"].get_ref<const std::string&>().data());
    EXPECT_EQ(text, "3");
    EXPECT_TRUE(json_member_text_view(kDocument, "count").empty());
    EXPECT_TRUE(json_member_text_view(kDocument, "absent").empty());
    // The key "0" is not taken as an index: a member lookup on an array finds nothing.
    EXPECT_TRUE(json_member_text_view(kDocument["list"], "0").empty());
}

TEST(JsonPointerLookup, OptionalNumberTakesIntegersAndFloatsOnly) {
    EXPECT_EQ(json_optional_number(at("/count")), 3.0);
    EXPECT_EQ(json_optional_number(at("/negative")), -3.0);
    EXPECT_EQ(json_optional_number(at("/float")), 3.0);
    EXPECT_EQ(json_optional_number(at("/text")), std::nullopt);
    EXPECT_EQ(json_optional_number(at("/absent")), std::nullopt);
}

TEST(JsonPointerLookup, SameKindAndValueTellsAFloatFromAnIntegerAndEqualDoesNot) {
    EXPECT_TRUE(json_same_kind_and_value(nullptr, nullptr));
    EXPECT_TRUE(json_same_kind_and_value(at("/count"), at("/count")));
    EXPECT_FALSE(json_same_kind_and_value(at("/count"), at("/float")));
    EXPECT_FALSE(json_same_kind_and_value(at("/count"), nullptr));
    EXPECT_FALSE(json_same_kind_and_value(at("/count"), at("/text")));
    EXPECT_TRUE(json_equal_or_both_absent(nullptr, nullptr));
    // The same pair, 3 and 3.0, that the stricter comparison above tells apart.
    EXPECT_TRUE(json_equal_or_both_absent(at("/count"), at("/float")));
    EXPECT_FALSE(json_equal_or_both_absent(at("/count"), nullptr));
    EXPECT_FALSE(json_equal_or_both_absent(at("/count"), at("/text")));
}

TEST(JsonPointerLookup, ElementWithFindsTheFirstElementWhoseMemberIsTheText) {
    const json list = json::parse(R"([3, {"id": 1}, {"id": "a", "n": 1}, {"id": "a", "n": 2}])");
    // The scalar 3 and the numeric id are passed over, and of the two elements that match, the one
    // at index 2 comes first.
    EXPECT_EQ(find_json_element_with(&list, "id", "a"), &list[2]);
    EXPECT_EQ(find_json_element_with(&list, "id", "1"), nullptr);
    // The object does have "a" as the text of its member `a`, but it is not an array of elements
    // to search.
    EXPECT_EQ(find_json_element_with(&kDocument["object"], "a", "a"), nullptr);
    EXPECT_EQ(find_json_element_with(nullptr, "id", "a"), nullptr);
}

} // namespace
} // namespace kelvanor
