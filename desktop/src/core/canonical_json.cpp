#include "core/canonical_json.hpp"

#include "core/float_digits.hpp"
#include "core/sha256.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kelvanor {
namespace {

bool needs_escape(unsigned char byte) {
    return byte < 0x20 || byte == '"' || byte == '\\';
}

void write_string(std::string_view s, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0; // start of the bytes not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (!needs_escape(byte))
            continue;
        out.append(s, run, i - run);
        run = i + 1;
        out.push_back('\\');
        switch (byte) {
        case '"':
        case '\\':
            out.push_back(static_cast<char>(byte));
            break;
        case 0x08:
            out.push_back('b');
            break;
        case 0x09:
            out.push_back('t');
            break;
        case 0x0a:
            out.push_back('n');
            break;
        case 0x0c:
            out.push_back('f');
            break;
        case 0x0d:
            out.push_back('r');
            break;
        default:
            out += "u00";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        }
    }
    out.append(s, run);
    out.push_back('"');
}

template <class Integer> void write_integer(Integer v, std::string& out) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    out.append(buffer, end);
}

// ECMAScript Number::toString: n is the position of the decimal point
// relative to the digits (E + 1), k the number of digits.
void append_ecmascript_number(std::string& out, double x) {
    const ShortestDigits d = shortest_digits(x);
    const std::string_view digits = d.digits();
    if (digits.empty()) {
        out.push_back('0'); // -0 as well
        return;
    }
    if (d.negative)
        out.push_back('-');
    const int k = d.count;
    const int n = d.exponent + 1;
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out += n - 1 < 0 ? "e-" : "e+";
        write_integer(std::abs(n - 1), out);
    }
}

void write_float(double x, FloatForm form, std::string& out) {
    // A document never holds NaN or an infinity when it was read from text;
    // one built in code might, and JSON has no spelling for it.
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    if (form == FloatForm::canonical)
        append_float_layout(out, shortest_digits(x), /*plus_in_exponent=*/true);
    else
        append_ecmascript_number(out, x);
}

// The digest does not need the whole text at once: the writer hands its
// buffer to the hash whenever it passes this size, so sealing a large
// document costs a bounded buffer instead of a second copy of it.
constexpr std::size_t kDigestChunk = 64 * 1024;

void write_value(const json& value, std::string& out, FloatForm form, Sha256Stream* sink) {
    auto flush = [&] {
        if (sink != nullptr && out.size() >= kDigestChunk) {
            sink->update(out);
            out.clear();
        }
    };
    switch (value.type()) {
    case json::value_t::null:
        out += "null";
        break;
    case json::value_t::boolean:
        out += value.get_ref<const json::boolean_t&>() ? "true" : "false";
        break;
    case json::value_t::number_integer:
        write_integer(value.get_ref<const json::number_integer_t&>(), out);
        break;
    case json::value_t::number_unsigned:
        write_integer(value.get_ref<const json::number_unsigned_t&>(), out);
        break;
    case json::value_t::number_float:
        write_float(value.get_ref<const json::number_float_t&>(), form, out);
        break;
    case json::value_t::string:
        write_string(value.get_ref<const json::string_t&>(), out);
        break;
    case json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const json& element : value) {
            if (!first)
                out.push_back(',');
            first = false;
            write_value(element, out, form, sink);
            flush();
        }
        out.push_back(']');
        break;
    }
    case json::value_t::object: {
        // json objects are std::map<std::string, ...>: std::string compares
        // as unsigned bytes, so iteration is already the canonical key order.
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
            if (!first)
                out.push_back(',');
            first = false;
            write_string(key, out);
            out.push_back(':');
            write_value(member, out, form, sink);
            flush();
        }
        out.push_back('}');
        break;
    }
    case json::value_t::binary:
    case json::value_t::discarded:
        // Neither comes out of the reader nor has a JSON spelling.
        out += "null";
        break;
    }
}

} // namespace

std::string format_canonical_float(double x) {
    std::string out;
    write_float(x, FloatForm::canonical, out);
    return out;
}

std::string format_ecmascript_number(double x) {
    std::string out;
    write_float(x, FloatForm::ecmascript, out);
    return out;
}

void write_recursive_key_sort_json(const json& value, std::string& out, FloatForm form) {
    write_value(value, out, form, nullptr);
}

std::string canonical_text(const json& value, FloatForm form) {
    std::string out;
    write_recursive_key_sort_json(value, out, form);
    return out;
}

std::string canonical_document_digest(const json& value, FloatForm form) {
    Sha256Stream hash;
    std::string buffer;
    buffer.reserve(2 * kDigestChunk);
    write_value(value, buffer, form, &hash);
    hash.update(buffer);
    const Sha256Digest digest = hash.finish();
    return to_lower_hex(digest.data(), digest.size());
}

std::string canonical_digest_without(const json& object,
                                     std::initializer_list<std::string_view> skipped,
                                     FloatForm form) {
    // The members left are written in the same key order as the full text.
    Sha256Stream hash;
    std::string buffer = "{";
    buffer.reserve(2 * kDigestChunk);
    bool first = true;
    for (const auto& [key, member] : object.get_ref<const json::object_t&>()) {
        if (std::find(skipped.begin(), skipped.end(), key) != skipped.end())
            continue;
        if (!first)
            buffer.push_back(',');
        first = false;
        write_string(key, buffer);
        buffer.push_back(':');
        write_value(member, buffer, form, &hash);
    }
    buffer.push_back('}');
    hash.update(buffer);
    const Sha256Digest digest = hash.finish();
    return to_lower_hex(digest.data(), digest.size());
}

void normalize_integral_numbers(json& value) {
    constexpr double kMaxSafeInteger = 9007199254740991.0;
    if (value.is_array() || value.is_object()) {
        for (json& child : value)
            normalize_integral_numbers(child);
        return;
    }
    if (!value.is_number_float())
        return;
    const double x = value.get<double>();
    if (!(std::fabs(x) <= kMaxSafeInteger) || std::trunc(x) != x)
        return;
    if (x >= 0.0) // -0.0 included
        value = static_cast<std::uint64_t>(x);
    else
        value = static_cast<std::int64_t>(x);
}

std::optional<std::string> is_sha256_hex(const std::optional<std::string>& value) {
    if (!value || value->size() != 64)
        return std::nullopt;
    for (const char c : *value) {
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
    copy.erase("integrity");
    normalize_integral_numbers(copy);
    return canonical_document_digest(copy, options.form);
}

Result<json> seal_document(json document, const IntegrityOptions& options,
                           const IntegrityTexts& texts) {
    if (!document.is_object())
        return fail(texts.invalid_document);
    document.erase("integrity");
    if (options.normalize)
        normalize_integral_numbers(document);
    json block = {
        {"algorithm", "SHA-256"},
        {"canonicalization", "recursive-key-sort-json-v1"},
        {"scope", "canonical_document_without_integrity"},
        {"digest", canonical_document_digest(document, options.form)},
    };
    if (options.provenance_fields) {
        block["kind"] = kKindNotSignature;
        block["provenance_authenticated"] = false;
    }
    document["integrity"] = std::move(block);
    return document;
}

Result<void> check_document_integrity(const json& document, const IntegrityOptions& options,
                                      const IntegrityTexts& texts) {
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
    if (*stored != digest_without_integrity(document, options))
        return fail(texts.mismatch);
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

} // namespace kelvanor
