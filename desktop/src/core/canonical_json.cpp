/*
 * Turns a json value into canonical text and, through the same Writer, into SHA-256 digests.
 * Writer sends its tokens to a JsonTextSink that feeds either a string or a running hash, so a
 * digest needs no copy of the whole text. GrowingArrayDigest keeps a hash open inside an array and
 * finishes from a copy of it. Sealing stores the digest of a document without its `integrity`;
 * checking recomputes that digest and compares. Every sink is finished before its string or hash
 * is read.
 */
#include "core/canonical_json.hpp"

#include "core/float_digits.hpp"
#include "core/json_text_sink.hpp"
#include "core/sha256.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

namespace kelvanor {
namespace {

// Written from `at`, which has kFloatLayoutRoom bytes of room.
char* write_float(char* at, double x, FloatForm form) {
    // A document never holds NaN or an infinity when it was read from text;
    // one built in code might, and JSON has no spelling for it.
    if (!std::isfinite(x)) {
        // No terminator is written: the returned end pointer marks the length, as it does for the
        // two layout writers.
        std::memcpy(at, "null", 4);
        return at + 4;
    }
    if (form == FloatForm::canonical)
        return write_float_layout(at, shortest_digits(x), /*plus_in_exponent=*/true);
    return write_ecmascript_layout(at, shortest_digits(x));
}

std::string float_text(double x, FloatForm form) {
    char text[kFloatLayoutRoom];
    // The braces pass begin and end pointers to the string's range constructor. write_float fills
    // `text` while the arguments are evaluated, before the constructor reads it.
    return {text, write_float(text, x, form)};
}

// The canonical text of one value into a sink.
class Writer {
  public:
    Writer(JsonTextSink& out, FloatForm form) : out_(out), form_(form) {}

    void value(const json& value) {
        // Null, booleans and integers end here, and both float forms share their text. What goes
        // on to the switch is floats, strings, containers and the two kinds without a JSON
        // spelling.
        if (write_json_plain_scalar(value, out_))
            return;
        switch (value.type()) {
        case json::value_t::number_float:
            // The float is formatted straight into the sink: room() gives the place to write, and
            // commit() takes the end pointer write_float returns.
            out_.commit(write_float(out_.room(kFloatLayoutRoom),
                                    *value.get_ptr<const json::number_float_t*>(), form_));
            break;
        case json::value_t::string:
            write_json_string(*value.get_ptr<const json::string_t*>(), out_);
            break;
        case json::value_t::array:
            out_.put('[');
            elements(*value.get_ptr<const json::array_t*>(), 0);
            out_.put(']');
            break;
        case json::value_t::object: {
            const auto& object = *value.get_ptr<const json::object_t*>();
            out_.put('{');
            members(object.begin(), object.end());
            out_.put('}');
            break;
        }
        case json::value_t::binary:
        case json::value_t::discarded:
            // Neither comes out of the reader nor has a JSON spelling.
            out_.put("null");
            break;
        default: // the plain scalars, written above
            break;
        }
    }

    // The elements from `from` on, comma-separated; a comma before the first
    // one unless it is the array's first.
    void elements(const json::array_t& array, std::size_t from) {
        for (std::size_t i = from; i < array.size(); ++i) {
            if (i != 0)
                out_.put(',');
            value(array[i]);
        }
    }

    // `"key":value` pairs from `begin` to `end` but the skipped keys,
    // comma-separated, with a comma first unless `first`. json objects are
    // std::map<std::string, ...>: std::string compares as unsigned bytes, so
    // iteration is already the canonical key order.
    void members(json::object_t::const_iterator begin, json::object_t::const_iterator end,
                 std::initializer_list<std::string_view> skipped = {}, bool first = true) {
        for (auto it = begin; it != end; ++it) {
            // Skipping works at this level only. Nested objects come through value(), which passes
            // no skipped keys, so an `integrity` deeper in the document is written and hashed like
            // any other member.
            if (std::find(skipped.begin(), skipped.end(), it->first) != skipped.end())
                continue;
            if (!first)
                out_.put(',');
            // Cleared only once a member is really written, so a skipped one leaves no stray
            // comma: with `integrity` skipped, {"a":1,"integrity":{},"t":0} gives "a":1,"t":0.
            first = false;
            write_json_string(it->first, out_);
            out_.put(':');
            value(it->second);
        }
    }

  private:
    // Held by reference, so the sink must outlive the writer, and whoever made the sink also
    // finishes it.
    JsonTextSink& out_;
    FloatForm form_;
};

std::string finished_hex(Sha256Stream& hash) {
    const Sha256Digest digest = hash.finish();
    return to_lower_hex(digest.data(), digest.size());
}

} // namespace

std::string format_canonical_float(double x) {
    return float_text(x, FloatForm::canonical);
}

std::string format_ecmascript_number(double x) {
    return float_text(x, FloatForm::ecmascript);
}

void write_recursive_key_sort_json(const json& value, std::string& out, FloatForm form) {
    JsonTextSink sink(out);
    Writer(sink, form).value(value);
    sink.finish();
}

std::string canonical_text(const json& value, FloatForm form) {
    std::string out;
    write_recursive_key_sort_json(value, out, form);
    return out;
}

std::string canonical_document_digest(const json& value, FloatForm form) {
    Sha256Stream hash;
    JsonTextSink sink(hash);
    Writer(sink, form).value(value);
    sink.finish();
    return finished_hex(hash);
}

std::string canonical_digest_without(const json& object,
                                     std::initializer_list<std::string_view> skipped,
                                     FloatForm form) {
    // get_ref throws a json type error when `object` is of another type, so breaking the
    // precondition never yields a digest.
    const auto& members = object.get_ref<const json::object_t&>();
    Sha256Stream hash;
    JsonTextSink sink(hash);
    // members() writes the pairs alone, so the braces are added by hand here.
    sink.put('{');
    Writer(sink, form).members(members.begin(), members.end(), skipped);
    sink.put('}');
    sink.finish();
    return finished_hex(hash);
}

GrowingArrayDigest::GrowingArrayDigest(std::string array_key, FloatForm form)
    : array_key_(std::move(array_key)), form_(form) {}

std::string GrowingArrayDigest::text_before(const json::object_t& members) const {
    std::string text = "{";
    {
        JsonTextSink sink(text);
        // lower_bound stops at the first key not below the array's, which leaves exactly the
        // members sorted ahead of it. For {"a":1.5,"rows":[],"t":0} and the key "rows" the
        // finished text is {"a":1.5,"rows":[ and `t` is left to digest().
        Writer(sink, form_)
            .members(members.begin(), members.lower_bound(array_key_), {"integrity"});
        sink.finish();
    }
    // A size of 1 means only the brace is there, because no member precedes the array or
    // `integrity` was the only one; a comma would then be wrong.
    if (text.size() > 1)
        text.push_back(',');
    JsonTextSink sink(text);
    write_json_string(array_key_, sink);
    sink.put(":[");
    sink.finish();
    return text;
}

std::optional<GrowingArrayDigest> GrowingArrayDigest::open(const json& object,
                                                           std::string array_key, FloatForm form) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(array_key);
    if (found == object.end() || !found->is_array())
        return std::nullopt;
    // The key may be moved only now, after the lookup that needed it.
    GrowingArrayDigest digest(std::move(array_key), form);
    digest.before_ = digest.text_before(object.get_ref<const json::object_t&>());
    const auto& elements = found->get_ref<const json::array_t&>();
    JsonTextSink sink(digest.through_);
    // The hash starts from the very bytes kept in `before_`, so comparing that text with a fresh
    // one later tells whether the held state still fits the document.
    sink.put(digest.before_);
    Writer(sink, form).elements(elements, 0);
    sink.finish();
    digest.elements_ = elements.size();
    return digest;
}

void GrowingArrayDigest::append(const json& element) {
    JsonTextSink sink(through_);
    // elements_ plays the part of the index in elements(): the first element of an array opened
    // empty gets no comma.
    if (elements_ > 0)
        sink.put(',');
    Writer(sink, form_).value(element);
    sink.finish();
    ++elements_;
}

std::string GrowingArrayDigest::digest(const json& object) const {
    const auto& members = object.get_ref<const json::object_t&>();
    const auto array = members.find(array_key_);
    // The end() test has to come before the uses of `array`, and text_before comes last because it
    // writes all the members ahead of the array again.
    if (array == members.end() || !array->second.is_array() || array->second.size() != elements_ ||
        text_before(members) != before_)
        return canonical_digest_without(object, {"integrity"}, form_);
    // Finishing works on a copy, so through_ stays open for later appends and this method can be
    // const.
    Sha256Stream hash(through_);
    JsonTextSink sink(hash);
    sink.put(']');
    // `first` is false because the array has just been written, so each member that follows needs
    // a comma. An `integrity` sorted before the array was already left out by text_before; this
    // skip handles an array key that sorts before "integrity".
    Writer(sink, form_).members(std::next(array), members.end(), {"integrity"}, false);
    sink.put('}');
    sink.finish();
    return finished_hex(hash);
}

void normalize_integral_numbers(json& value) {
    constexpr double kMaxSafeInteger = 9007199254740991.0;
    if (value.is_array() || value.is_object()) {
        // Iterating over a json object yields its values, so a key such as "3.0" is never touched.
        for (json& child : value)
            normalize_integral_numbers(child);
        return;
    }
    if (!value.is_number_float())
        return;
    const double x = value.get<double>();
    // The comparison is negated so that NaN, for which it is false, returns here as well.
    // 9007199254740992.0 is one past the limit and stays a float; 2.5 stays one because trunc
    // changes it.
    if (!(std::fabs(x) <= kMaxSafeInteger) || std::trunc(x) != x)
        return;
    // The assignment changes the json's type in place: 3.0 becomes unsigned 3, -7.0 signed -7, and
    // -0.0 unsigned 0 without its sign. The bound above keeps both casts in range.
    if (x >= 0.0) // -0.0 included
        value = static_cast<std::uint64_t>(x);
    else
        value = static_cast<std::int64_t>(x);
}

std::optional<std::string> is_sha256_hex(const std::optional<std::string>& value) {
    if (!value || value->size() != 64)
        return std::nullopt;
    for (const char c : *value) {
        // Upper-case digits pass and keep their case; it is the exact comparison in
        // check_integrity_block that turns them away.
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return std::nullopt;
    }
    return value;
}

namespace {

constexpr const char* kKindNotSignature = "integrity_digest_not_signature";

} // namespace

// Normalising changes members, so it needs a copy; otherwise the members are
// written in place, which matters for a ledger of several mebibytes checked
// on every use.
std::string digest_without_integrity(const json& document, const IntegrityOptions& options) {
    if (!options.normalize)
        return canonical_digest_without(document, {"integrity"}, options.form);
    json copy = document;
    // Erasing a key that is absent does nothing, so an unsealed object is digested just as well.
    copy.erase("integrity");
    normalize_integral_numbers(copy);
    return canonical_document_digest(copy, options.form);
}

Result<json> seal_document(json document, const IntegrityOptions& options,
                           const IntegrityTexts& texts) {
    if (!document.is_object())
        return fail(texts.invalid_document);
    // The old block goes before the digest is taken, otherwise sealing a document twice would give
    // two different digests.
    document.erase("integrity");
    if (options.normalize)
        normalize_integral_numbers(document);
    // Computed in a statement of its own, because the next line moves `document` away.
    std::string digest = canonical_document_digest(document, options.form);
    return seal_document_as(std::move(document), std::move(digest), options, texts);
}

Result<json> seal_document_as(json document, std::string digest, const IntegrityOptions& options,
                              const IntegrityTexts& texts) {
    if (!document.is_object())
        return fail(texts.invalid_document);
    // A list made only of pairs that start with a string becomes a json object, not an array of
    // arrays.
    json block = {
        {"algorithm", "SHA-256"},
        {"canonicalization", "recursive-key-sort-json-v1"},
        {"scope", "canonical_document_without_integrity"},
        {"digest", std::move(digest)},
    };
    if (options.provenance_fields) {
        block["kind"] = kKindNotSignature;
        block["provenance_authenticated"] = false;
    }
    // Assignment replaces a block that is still there, so the caller need not erase it, provided
    // the digest was taken without it.
    document["integrity"] = std::move(block);
    return document;
}

namespace {

// `computed` is the digest of the document without its `integrity`, taken
// only once the stored one is well formed.
Result<void> check_integrity_block(const json& document, const IntegrityOptions& options,
                                   const IntegrityTexts& texts,
                                   const std::function<std::string()>& computed) {
    // Stays null when the document or its `integrity` is not an object; both then end in the same
    // missing_digest text as a malformed digest.
    const json* integrity = nullptr;
    if (document.is_object()) {
        if (auto it = document.find("integrity"); it != document.end() && it->is_object())
            integrity = &*it;
    }
    std::optional<std::string> stored;
    if (integrity) {
        if (auto it = integrity->find("digest"); it != integrity->end() && it->is_string())
            stored = is_sha256_hex(it->get<std::string>());
    }
    if (!stored)
        return fail(texts.missing_digest);
    // By now `document` is known to be an object with a well-formed digest, which computed()
    // relies on, and a malformed block has cost no hashing.
    if (*stored != computed())
        return fail(texts.mismatch);
    // The block lies outside its own digest, so a match says nothing about these two members and
    // they are compared one by one. `integrity` cannot be null here, since `stored` is filled only
    // through it.
    if (options.provenance_fields) {
        const auto kind = integrity->find("kind");
        const auto authenticated = integrity->find("provenance_authenticated");
        const bool kind_ok = kind != integrity->end() && kind->is_string() &&
                             kind->get_ref<const std::string&>() == kKindNotSignature;
        const bool authenticated_ok = authenticated != integrity->end() &&
                                      authenticated->is_boolean() && !authenticated->get<bool>();
        if (!kind_ok || !authenticated_ok)
            return fail(texts.bad_kind);
    }
    return {};
}

} // namespace

Result<void> check_document_integrity(const json& document, const IntegrityOptions& options,
                                      const IntegrityTexts& texts) {
    // The lambda may capture by reference because it is called, if at all, before
    // check_integrity_block returns.
    return check_integrity_block(document, options, texts,
                                 [&] { return digest_without_integrity(document, options); });
}

Result<void> check_document_integrity_as(const json& document, const GrowingArrayDigest& digest,
                                         const IntegrityOptions& options,
                                         const IntegrityTexts& texts) {
    return check_integrity_block(document, options, texts, [&] { return digest.digest(document); });
}

} // namespace kelvanor
