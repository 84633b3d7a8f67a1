#include "core/canonical_json.hpp"

#include "core/float_digits.hpp"
#include "core/sha256.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace kelvanor {
namespace {

void write_string(std::string_view s, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case 0x08:
            out += "\\b";
            break;
        case 0x09:
            out += "\\t";
            break;
        case 0x0a:
            out += "\\n";
            break;
        case 0x0c:
            out += "\\f";
            break;
        case 0x0d:
            out += "\\r";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out.push_back(kHex[byte >> 4]);
                out.push_back(kHex[byte & 0x0f]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

template <class Integer> void write_integer(Integer v, std::string& out) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    out.append(buffer, end);
}

void write_float(double x, FloatForm form, std::string& out) {
    // A document never holds NaN or an infinity when it was read from text;
    // one built in code might, and JSON has no spelling for it.
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    out += form == FloatForm::canonical ? format_canonical_float(x) : format_ecmascript_number(x);
}

} // namespace

std::string format_canonical_float(double x) {
    return layout_float(shortest_digits(x), /*plus_in_exponent=*/true);
}

// ECMAScript Number::toString: n is the position of the decimal point
// relative to the digits (E + 1), k the number of digits.
std::string format_ecmascript_number(double x) {
    const ShortestDigits d = shortest_digits(x);
    if (d.digits.empty())
        return "0"; // -0 as well
    std::string out = d.negative ? "-" : "";
    const int k = static_cast<int>(d.digits.size());
    const int n = d.exponent + 1;
    if (k <= n && n <= 21) {
        out += d.digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(d.digits, 0, static_cast<std::size_t>(n));
        out.push_back('.');
        out.append(d.digits, static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += d.digits;
    } else {
        out.push_back(d.digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(d.digits, 1);
        }
        out += n - 1 < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

void write_recursive_key_sort_json(const json& value, std::string& out, FloatForm form) {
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
            write_recursive_key_sort_json(element, out, form);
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
            write_recursive_key_sort_json(member, out, form);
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

std::string canonical_text(const json& value, FloatForm form) {
    std::string out;
    write_recursive_key_sort_json(value, out, form);
    return out;
}

std::string canonical_document_digest(const json& value, FloatForm form) {
    return sha256_hex(canonical_text(value, form));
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

std::string digest_without_integrity(json document, const IntegrityOptions& options) {
    document.erase("integrity");
    if (options.normalize)
        normalize_integral_numbers(document);
    return canonical_document_digest(document, options.form);
}

} // namespace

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
