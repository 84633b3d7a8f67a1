/*
 * Checks parsed JSON values against the C++ type a caller wants and returns either the converted
 * value or a text naming the mismatch. The scalar decoders test the stored kind, the integer ones
 * also the range, and build their faults from one shared description of the value found. The
 * readers sit on top: open settles the container's shape once, after which each read looks up a
 * member and hands it to the decoder for its type. Readers borrow the document rather than copy
 * it, so it must outlive them.
 */
#include "core/json_decode.hpp"

#include "core/float_digits.hpp"
#include "core/quoted_text.hpp"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <limits>

namespace kelvanor {
namespace {

// Strings are shown quoted with the usual debug escapes, controls as \u{1f},
// and cut to an excerpt: a refused megabyte string is not echoed whole.
std::string debug_quoted(std::string_view s) {
    std::string inner;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const auto byte = static_cast<unsigned char>(c);
        std::string piece;
        switch (c) {
        case '"':
            piece = "\\\"";
            break;
        case '\\':
            piece = "\\\\";
            break;
        case '\n':
            piece = "\\n";
            break;
        case '\r':
            piece = "\\r";
            break;
        case '\t':
            piece = "\\t";
            break;
        case '\0':
            piece = "\\0";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char buffer[12];
                std::snprintf(buffer, sizeof buffer, "\\u{%x}", byte);
                piece = buffer;
            } else {
                piece.assign(1, c);
            }
        }
        // Continuation bytes belong to the character already counted.
        const std::size_t added = (byte & 0xC0) == 0x80 ? 0 : piece.size();
        // The count is of characters shown, so an escape such as \n costs two and is kept or
        // dropped whole. One place is held back for the ellipsis. Continuation bytes add nothing
        // and bypass the limit, so the bytes completing the last kept character still go in and a
        // cut does not split a UTF-8 sequence.
        if (chars + added > kQuotedInputChars - 1 && added > 0) {
            inner += "…";
            break;
        }
        chars += added;
        inner += piece;
    }
    return "\"" + inner + "\"";
}

} // namespace

std::string describe_json_value(const json& value) {
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: {
        std::string out = "floating point `";
        // Whole floats keep a decimal point here, so a refused 16.0 reads differently from the
        // integer 16; a large one such as 1e16 is told apart by its exponent.
        append_float_layout(out, shortest_digits(value.get<double>()), /*plus_in_exponent=*/false);
        return out + "`";
    }
    case json::value_t::string:
        return "string " + debug_quoted(value.get_ref<const std::string&>());
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    case json::value_t::binary:
    case json::value_t::discarded:
        break;
    }
    return "byte array";
}

std::string invalid_type(const json& value, std::string_view expected) {
    return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const json& value, std::string_view expected) {
    return "invalid value: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::string unknown_field(std::string_view key, std::initializer_list<std::string_view> fields) {
    // Naming the span type selects the other overload; passing the list itself would call this one
    // again without end.
    return unknown_field(key, std::span<const std::string_view>(fields.begin(), fields.size()));
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> fields) {
    std::string text = "unknown field `" + quoted_input(key) + "`, ";
    if (fields.size() == 0)
        return text + "there are no fields";
    // One field gives "expected `a`", two give "expected `a` or `b`", three give "expected one of
    // `a`, `b`, `c`".
    text += fields.size() > 2 ? "expected one of " : "expected ";
    std::size_t i = 0;
    for (const std::string_view field : fields) {
        if (i > 0)
            text += fields.size() == 2 ? " or " : ", ";
        text += "`" + std::string(field) + "`";
        ++i;
    }
    return text;
}

std::string missing_field(std::string_view key) {
    return "missing field `" + std::string(key) + "`";
}

Result<std::string> JsonDecoder<std::string>::decode(const json& v) {
    if (!v.is_string())
        return fail(invalid_type(v, "a string"));
    return v.get<std::string>();
}

Result<bool> JsonDecoder<bool>::decode(const json& v) {
    if (!v.is_boolean())
        return fail(invalid_type(v, "a boolean"));
    return v.get<bool>();
}

namespace {

// Integer targets take integers only: 16.0 and 1e1 are floats and refused by
// type, not accepted because they happen to be whole.
template <class T> Result<T> decode_integer(const json& v, std::string_view name) {
    // This test must come first, because is_number_integer is also true for unsigned values. Read
    // as int64, 18446744073709551615 would turn into -1.
    if (v.is_number_unsigned()) {
        const auto x = v.get<std::uint64_t>();
        if (x > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return fail(invalid_value(v, name));
        return static_cast<T>(x);
    }
    if (v.is_number_integer()) {
        const auto x = v.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            // The sign is tested before the cast below: as a uint64, -1 becomes 2^64 - 1, which
            // equals the u64 maximum and would pass the range test.
            if (x < 0)
                return fail(invalid_value(v, name));
            if (static_cast<std::uint64_t>(x) > std::numeric_limits<T>::max())
                return fail(invalid_value(v, name));
        }
        // For a signed T no range was checked on this path; int64_t, the one signed target used,
        // holds every value read here.
        return static_cast<T>(x);
    }
    return fail(invalid_type(v, name));
}

} // namespace

Result<std::uint64_t> JsonDecoder<std::uint64_t>::decode(const json& v) {
    return decode_integer<std::uint64_t>(v, "u64");
}

Result<std::uint32_t> JsonDecoder<std::uint32_t>::decode(const json& v) {
    return decode_integer<std::uint32_t>(v, "u32");
}

Result<std::uint8_t> JsonDecoder<std::uint8_t>::decode(const json& v) {
    return decode_integer<std::uint8_t>(v, "u8");
}

Result<std::int64_t> JsonDecoder<std::int64_t>::decode(const json& v) {
    return decode_integer<std::int64_t>(v, "i64");
}

Result<double> JsonDecoder<double>::decode(const json& v) {
    // Integers are accepted too, so 3 decodes as 3.0; beyond 2^53 the conversion may round, as
    // with 9007199254740993.
    if (!v.is_number())
        return fail(invalid_type(v, "f64"));
    return v.get<double>();
}

namespace {

std::string not_a_struct(const json& value, std::string_view struct_name) {
    return invalid_type(value, "struct " + std::string(struct_name));
}

} // namespace

Result<FieldReader> FieldReader::open(const json& value, std::string_view struct_name) {
    if (!value.is_object())
        return fail(not_a_struct(value, struct_name));
    return FieldReader(value);
}

Result<RecordReader> RecordReader::open(const json& value, std::string_view struct_name,
                                        std::size_t element_count) {
    if (value.is_object())
        return RecordReader(value);
    if (!value.is_array())
        return fail(not_a_struct(value, struct_name));
    const std::size_t found = value.size();
    if (found > element_count)
        return fail("invalid length " + std::to_string(found) +
                    ", expected fewer elements in array");
    if (found < element_count)
        return fail("invalid length " + std::to_string(found) + ", expected struct " +
                    std::string(struct_name) + " with " + std::to_string(element_count) +
                    " elements");
    // The exact length match is what lets find index the array by position. An optional member
    // therefore cannot be left out of the array form; it is written as null.
    return RecordReader(value);
}

// open does not run this check, so a strict record has to call it itself.
Result<void> RecordReader::refuse_unknown(std::initializer_list<std::string_view> fields) const {
    if (!value_->is_object())
        return {};
    for (const auto& [key, member] : value_->items()) {
        if (std::find(fields.begin(), fields.end(), key) == fields.end())
            return fail(unknown_field(key, fields));
    }
    return {};
}

const json* RecordReader::find(std::size_t index, std::string_view key) const {
    if (value_->is_array()) {
        assert(index < value_->size());
        return &(*value_)[index];
    }
    const auto it = value_->find(std::string(key));
    // The null pointer means an absent key. A key holding JSON null still yields a pointer, so a
    // required string then fails with "invalid type: null", not as a missing field.
    return it == value_->end() ? nullptr : &*it;
}

} // namespace kelvanor
