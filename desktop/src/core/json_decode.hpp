#pragma once
// Decoding JSON values into records, with one description style for faults:
//   "invalid type: string \"x\", expected u64"
//   "invalid value: integer `-1`, expected u64"
//   "missing field `name`"
// A record type T takes part by providing `static Result<T> from_value(const json&)`.
#include "core/json_reader.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvanor {

// How a value is named in a fault description: `string "x"`, `integer `5``,
// `floating point `2.5``, `boolean `true``, `null`, `map`, `sequence`.
std::string describe_json_value(const json& value);

std::string invalid_type(const json& value, std::string_view expected);
std::string invalid_value(const json& value, std::string_view expected);
std::string missing_field(std::string_view key);
// "unknown field `x`, expected `a` or `b`" (one of `a`, `b`, `c` for more).
std::string unknown_field(std::string_view key, std::initializer_list<std::string_view> fields);
std::string unknown_field(std::string_view key, std::span<const std::string_view> fields);

template <class T> struct JsonDecoder {
    static Result<T> decode(const json& v) { return T::from_value(v); }
};

template <class T> Result<T> decode_as(const json& v) {
    return JsonDecoder<T>::decode(v);
}

// Any JSON value, taken as it is.
template <> struct JsonDecoder<json> {
    static Result<json> decode(const json& v) { return v; }
};
template <> struct JsonDecoder<std::string> { static Result<std::string> decode(const json& v); };
template <> struct JsonDecoder<bool> { static Result<bool> decode(const json& v); };
// Integers refuse floats even when integral (16.0, 1e1): "invalid type";
// out-of-range integers (-1 for unsigned, 2^32 for u32): "invalid value".
template <> struct JsonDecoder<std::uint64_t> {
    static Result<std::uint64_t> decode(const json& v);
};
template <> struct JsonDecoder<std::uint32_t> {
    static Result<std::uint32_t> decode(const json& v);
};
template <> struct JsonDecoder<std::uint8_t> { static Result<std::uint8_t> decode(const json& v); };
template <> struct JsonDecoder<std::int64_t> { static Result<std::int64_t> decode(const json& v); };
template <> struct JsonDecoder<double> { static Result<double> decode(const json& v); };
template <class T> struct JsonDecoder<std::optional<T>> {
    static Result<std::optional<T>> decode(const json& v) {
        if (v.is_null())
            return std::optional<T>{};
        return std::optional<T>{TRY(decode_as<T>(v))};
    }
};
template <class T> struct JsonDecoder<std::vector<T>> {
    static Result<std::vector<T>> decode(const json& v) {
        if (!v.is_array())
            return fail(invalid_type(v, "a sequence"));
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v) {
            out.push_back(TRY(decode_as<T>(item)));
        }
        return out;
    }
};

// Reads the members of one object in the order the caller asks for them; the
// first fault wins. Members no field names are ignored.
class FieldReader {
  public:
    // Fails with "invalid type: <value>, expected struct <name>" unless `value`
    // is an object.
    static Result<FieldReader> open(const json& value, std::string_view struct_name);

    template <class T> Result<T> required(std::string_view key) const {
        auto it = object_->find(std::string(key));
        if (it == object_->end())
            return fail(missing_field(key));
        return decode_as<T>(*it);
    }
    // Absent or null: nullopt.
    template <class T> Result<std::optional<T>> optional(std::string_view key) const {
        auto it = object_->find(std::string(key));
        if (it == object_->end())
            return std::optional<T>{};
        return decode_as<std::optional<T>>(*it);
    }
    const json& object() const { return *object_; }

  private:
    explicit FieldReader(const json& object) : object_(&object) {}
    const json* object_;
};

// A record read from either of its two forms: an object, member by key, or an
// array listing every member by position. Each read names both the position
// and the key; semantics otherwise match FieldReader's.
class RecordReader {
  public:
    // Fails with "invalid type: <value>, expected struct <name>" unless `value`
    // is an object or an array; an array of another length than
    // `element_count` fails with "invalid length N, expected struct <name> with
    // M elements" (too short) or "invalid length N, expected fewer elements in
    // array" (too long).
    static Result<RecordReader> open(const json& value, std::string_view struct_name,
                                     std::size_t element_count);

    // `index` must be below the element count given to open.
    template <class T> Result<T> required(std::size_t index, std::string_view key) const {
        const json* member = find(index, key);
        if (member == nullptr)
            return fail(missing_field(key));
        return decode_as<T>(*member);
    }
    // For records that accept no other member: in the object form, the first
    // key in byte order that `fields` does not name fails with
    // unknown_field. The array form has no names to check.
    Result<void> refuse_unknown(std::initializer_list<std::string_view> fields) const;

    // Absent or null: nullopt.
    template <class T>
    Result<std::optional<T>> optional(std::size_t index, std::string_view key) const {
        const json* member = find(index, key);
        if (member == nullptr)
            return std::optional<T>{};
        return decode_as<std::optional<T>>(*member);
    }

  private:
    explicit RecordReader(const json& value) : value_(&value) {}
    // The member at `index` in the array form, `key` in the object form;
    // null when the object has no such key.
    const json* find(std::size_t index, std::string_view key) const;
    const json* value_;
};

} // namespace kelvanor
