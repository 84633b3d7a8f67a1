/*
 * Checks which JSON texts the typed decoders accept and the exact wording of the fault for the
 * rest. A case runs its text through `parse`, then `decode_as<T>`, and compares either the decoded
 * value or the message that `error_of` returns. Two small records, `Sample` and `Pair`, carry the
 * same path into structs: their `from_value` opens a reader, takes the fields one by one and
 * passes the first fault out through `TRY`. The messages are compared whole, so a change of a
 * single character in one of them fails a case.
 */
#include "core/json_decode.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The result is unwrapped without a check, so the text given here has to be well-formed JSON; the
// faults under test then come from decoding, not from parsing.
json parse(std::string_view text) {
    return parse_json_strict(text).value();
}

// A text that decodes after all yields "accepted", which matches no expected message, so the case
// fails with a readable difference and `error()` is not asked of a success.
template <class T> std::string error_of(std::string_view text) {
    auto decoded = decode_as<T>(parse(text));
    return decoded ? "accepted" : decoded.error();
}

// The stored kind of a number picks the wording. An integer outside the range is an invalid value,
// while a number written with a fraction or an exponent is an invalid type even when it is whole,
// as 1e1 shows, reported as `10.0`. 18446744073709551616 is 2^64, one more than 64 bits can hold,
// so it arrives as a float and fails by type; 4294967296 still fits an integer and fails u32 by
// value.
TEST(JsonDecode, FaultDescriptions) {
    struct Case {
        std::string actual;
        const char* expected;
    };
    const Case cases[] = {
        {error_of<std::uint64_t>(R"("x")"), R"(invalid type: string "x", expected u64)"},
        {error_of<std::uint64_t>("-1"), "invalid value: integer `-1`, expected u64"},
        {error_of<std::uint64_t>("16.0"), "invalid type: floating point `16.0`, expected u64"},
        {error_of<std::uint64_t>("1e1"), "invalid type: floating point `10.0`, expected u64"},
        {error_of<std::uint64_t>("2.5"), "invalid type: floating point `2.5`, expected u64"},
        {error_of<std::uint64_t>("1e300"), "invalid type: floating point `1e300`, expected u64"},
        {error_of<std::uint64_t>("-0.0"), "invalid type: floating point `-0.0`, expected u64"},
        {error_of<std::uint64_t>("18446744073709551616"),
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {error_of<std::uint32_t>("4294967296"),
         "invalid value: integer `4294967296`, expected u32"},
        {error_of<std::uint8_t>("256"), "invalid value: integer `256`, expected u8"},
        {error_of<std::uint8_t>("-1"), "invalid value: integer `-1`, expected u8"},
        {error_of<std::uint8_t>("3.0"), "invalid type: floating point `3.0`, expected u8"},
        {error_of<std::int64_t>("9223372036854775808"),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {error_of<std::uint64_t>("null"), "invalid type: null, expected u64"},
        {error_of<std::uint64_t>("true"), "invalid type: boolean `true`, expected u64"},
        {error_of<std::string>("[1]"), "invalid type: sequence, expected a string"},
        {error_of<std::string>("{}"), "invalid type: map, expected a string"},
        {error_of<bool>(R"("a\"b\n\u0001")"),
         R"(invalid type: string "a\"b\n\u{1}", expected a boolean)"},
        {error_of<double>(R"("1")"), R"(invalid type: string "1", expected f64)"},
        {error_of<std::vector<std::uint32_t>>("[1,-2]"),
         "invalid value: integer `-2`, expected u32"},
        {error_of<std::vector<std::uint32_t>>("5"),
         "invalid type: integer `5`, expected a sequence"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// Holds the outermost values that still fit: 2^64 - 1, 2^32 - 1, 255 and -2^63. One more in size
// would be a fault.
TEST(JsonDecode, AcceptedValues) {
    EXPECT_EQ(decode_as<std::uint64_t>(parse("18446744073709551615")).value(),
              18446744073709551615ULL);
    EXPECT_EQ(decode_as<std::uint32_t>(parse("4294967295")).value(), 4294967295U);
    EXPECT_EQ(decode_as<std::uint8_t>(parse("255")).value(), 255);
    EXPECT_EQ(decode_as<std::int64_t>(parse("-9223372036854775808")).value(), INT64_MIN);
    // The conversion goes one way: an integer is taken as a double, but 3.0 is refused as an
    // integer.
    EXPECT_EQ(decode_as<double>(parse("3")).value(), 3.0);
    EXPECT_EQ(decode_as<std::optional<std::string>>(parse("null")).value(), std::nullopt);
    // The parentheses around the expected vector keep the comma inside its braces from splitting
    // the macro's arguments.
    EXPECT_EQ(decode_as<std::vector<bool>>(parse("[true,false]")).value(),
              (std::vector<bool>{true, false}));
}

struct Sample {
    std::string name;
    std::optional<std::uint32_t> size;

    // The order of the reads decides which fault is reported when several fields are bad, because
    // each `TRY` returns at once.
    static Result<Sample> from_value(const json& v) {
        auto fields = TRY(FieldReader::open(v, "Sample"));
        auto name = TRY(fields.required<std::string>("name"));
        auto size = TRY(fields.optional<std::uint32_t>("size"));
        return Sample{name, size};
    }
};

TEST(FieldReader, RecordDecoding) {
    EXPECT_EQ(error_of<Sample>("[]"), "invalid type: sequence, expected struct Sample");
    EXPECT_EQ(error_of<Sample>(R"({"size":1})"), "missing field `name`");
    // Being optional excuses an absent or null size only; a value of the wrong kind is still a
    // fault and does not turn into an empty size.
    EXPECT_EQ(error_of<Sample>(R"({"name":"a","size":16.0})"),
              "invalid type: floating point `16.0`, expected u32");
    // The null size decodes to nothing, and the unknown member `extra` is passed over without a
    // fault.
    const Sample s = decode_as<Sample>(parse(R"({"name":"a","size":null,"extra":1})")).value();
    EXPECT_EQ(s.name, "a");
    EXPECT_FALSE(s.size.has_value());
}

// Both forms through one reader: (name, size or null).
struct Pair {
    std::string name;
    std::optional<std::uint32_t> size;

    // Each read names its field twice, by position for the array form and by key for the object
    // form, so the two must be kept in step. The 2 given to `open` has to match the number of
    // fields, as it is the length the array form is held to.
    static Result<Pair> from_value(const json& v) {
        auto fields = TRY(RecordReader::open(v, "Pair", 2));
        auto name = TRY(fields.required<std::string>(0, "name"));
        auto size = TRY(fields.optional<std::uint32_t>(1, "size"));
        return Pair{name, size};
    }
};

TEST(RecordReader, ArrayAndObjectForms) {
    struct Case {
        const char* input;
        const char* outcome; // "name/size", "name/-" for no size, or the fault
    };
    // An array must have both elements even though the size may be empty: `["a"]` is a length
    // fault where `{"name":"a"}` is accepted, and the array form has to write `["a",null]`
    // instead.
    const Case cases[] = {
        {R"(["a",7])", "a/7"},
        {R"(["a",null])", "a/-"},
        {R"({"size":7,"name":"a","extra":1})", "a/7"},
        {R"({"name":"a"})", "a/-"},
        {R"({"name":"a","size":null})", "a/-"},
        {R"(["a"])", "invalid length 1, expected struct Pair with 2 elements"},
        {"[]", "invalid length 0, expected struct Pair with 2 elements"},
        {R"(["a",1,2])", "invalid length 3, expected fewer elements in array"},
        {R"("a")", R"(invalid type: string "a", expected struct Pair)"},
        {"null", "invalid type: null, expected struct Pair"},
        {R"({"size":7})", "missing field `name`"},
        // The array form has no "missing": a null required element is a type fault.
        {"[null,7]", "invalid type: null, expected a string"},
        {R"(["a",-1])", "invalid value: integer `-1`, expected u32"},
        {R"({"name":"a","size":"7"})", R"(invalid type: string "7", expected u32)"},
        // Members are read in the caller's order, so the name's fault wins.
        {R"({"name":1,"size":"7"})", "invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        auto pair = decode_as<Pair>(parse(c.input));
        // Folds success and fault into one string, so a single column can state either: a size of
        // 7 gives "a/7", an empty one "a/-".
        const std::string outcome =
            pair ? pair->name + "/" + (pair->size ? std::to_string(*pair->size) : "-")
                 : pair.error();
        EXPECT_EQ(outcome, c.outcome) << c.input;
    }
}

} // namespace
} // namespace kelvanor
