/*
 * Walks a JSON Pointer through a document token by token and builds the typed reads on top of that
 * walk. The lookups return pointers into the caller's document, so these hold only while the
 * document lives and is not changed. Absence travels as nullptr: the helpers that take a `const
 * json*` accept it, which lets the result of a lookup go straight into them. The reads of text all
 * rest on `text_of`, so a value of another type counts as absent there.
 */
#include "core/json_pointer_lookup.hpp"

#include "core/canonical_json.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace kelvanor {
namespace {

// "~1" is "/" and "~0" is "~"; any other "~" makes the pointer malformed.
bool unescape_token(std::string_view raw, std::string& out) {
    // The caller reuses one buffer for all tokens, so what the last one left must go first.
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '~') {
            out.push_back(raw[i]);
            continue;
        }
        // A "~" at the very end has no digit after it to give it a meaning.
        if (i + 1 >= raw.size())
            return false;
        if (raw[i + 1] == '0')
            out.push_back('~');
        else if (raw[i + 1] == '1')
            out.push_back('/');
        else
            return false;
        // Steps over the digit of the escape, so decoded text is not read again: "~01" becomes
        // "~1" and not "/".
        ++i;
    }
    return true;
}

// Array indexes are decimal without leading zeros ("0" itself is fine).
bool parse_index(std::string_view token, std::size_t& index) {
    // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so the sum below
    // cannot overflow a 64-bit `std::size_t`.
    if (token.empty() || token.size() > 19 || (token.size() > 1 && token[0] == '0'))
        return false;
    index = 0;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return false;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

const std::string* text_of(const json* value) {
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

} // namespace

// For "/list/2" the first round finds the slash at 5 and takes "list"; `start` becomes 6, no
// further slash is found, and "2" is the last token. A trailing slash is not ignored: it adds an
// empty token, which names the member "" of an object and is no index of an array.
const json* find_json_pointer(const json& document, std::string_view pointer) {
    if (pointer.empty())
        return &document;
    if (pointer.front() != '/')
        return nullptr;
    const json* current = &document;
    std::string token;
    std::size_t start = 1;
    for (;;) {
        const std::size_t slash = pointer.find('/', start);
        const std::string_view raw = pointer.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!unescape_token(raw, token))
            return nullptr;
        // The container decides how a token is read, so "0" is a member name in an object and an
        // index in an array.
        if (current->is_object()) {
            const auto& object = current->get_ref<const json::object_t&>();
            const auto it = object.find(token);
            if (it == object.end())
                return nullptr;
            current = &it->second;
        } else if (current->is_array()) {
            std::size_t index = 0;
            // The bound has to be checked before the element is taken, as `operator[]` on a const
            // array does not check it.
            if (!parse_index(token, index) || index >= current->size())
                return nullptr;
            current = &(*current)[index];
        } else {
            // A token is left but the value is a scalar or null, with nothing inside to step into.
            return nullptr;
        }
        if (slash == std::string_view::npos)
            return current;
        start = slash + 1;
    }
}

std::optional<std::uint64_t> json_whole_count(const json* value) {
    if (value == nullptr)
        return std::nullopt;
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>();
    // A non-negative integer may also be stored as signed, for instance when it was set from an
    // `int` in code and not parsed; it counts the same.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    return std::nullopt;
}

std::uint64_t json_count_or(const json& document, std::string_view pointer,
                            std::uint64_t fallback) {
    return json_whole_count(find_json_pointer(document, pointer)).value_or(fallback);
}

bool json_count_within(const json* value, std::uint64_t low, std::uint64_t high) {
    const auto count = json_whole_count(value);
    return count && *count >= low && *count <= high;
}

bool json_is_sha256_hex(const json* value) {
    const std::string* text = text_of(value);
    return text && is_sha256_hex(*text).has_value();
}

bool json_array_holds_text(const json& array, std::string_view text) {
    return array.is_array() && std::ranges::any_of(array, [&](const json& item) {
               return item.is_string() && item.get_ref<const std::string&>() == text;
           });
}

bool json_same_kind_and_value(const json* a, const json* b) {
    // With one side absent, comparing the pointers is true only when both are nullptr. A JSON null
    // that is present is not absent, so it differs from nullptr.
    if (a == nullptr || b == nullptr)
        return a == b;
    // The library's `==` converts between number kinds and would call 5 and 5.0 equal, so the
    // kinds are compared first. Signed and unsigned integers of the same value still match.
    if (a->is_number_float() != b->is_number_float())
        return false;
    return *a == *b;
}

bool json_equal_or_both_absent(const json* a, const json* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    return *a == *b;
}

const json* find_json_element_with(const json* array, std::string_view key, std::string_view text) {
    if (array == nullptr || !array->is_array())
        return nullptr;
    // Elements that are not objects, or whose member is not a string, give nullptr here and are
    // passed over.
    const auto found = std::ranges::find_if(*array, [&](const json& element) {
        const std::string* member = find_json_member_text(element, key);
        return member != nullptr && *member == text;
    });
    return found == array->end() ? nullptr : &*found;
}

const json* find_json_member(const json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const std::string* find_json_text(const json& document, std::string_view pointer) {
    return text_of(find_json_pointer(document, pointer));
}

const std::string* find_json_member_text(const json& object, std::string_view key) {
    return text_of(find_json_member(object, key));
}

std::optional<std::string> json_optional_member_text(const json& object, std::string_view key) {
    return json_optional_text(find_json_member(object, key));
}

// An empty view stands both for a member that is "" and for one that is absent; use
// `find_json_member_text` where the two must be told apart.
std::string_view json_member_text_view(const json& object, std::string_view key) {
    const std::string* text = find_json_member_text(object, key);
    return text ? std::string_view(*text) : std::string_view();
}

std::string json_text_or(const json& document, std::string_view pointer,
                         std::string_view fallback) {
    const std::string* text = find_json_text(document, pointer);
    return text ? *text : std::string(fallback);
}

std::optional<std::string> json_optional_text(const json* value) {
    const std::string* text = text_of(value);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// A stored false comes back as an optional that holds false, so testing the optional itself asks
// whether a boolean was there, not whether it is true.
std::optional<bool> json_optional_bool(const json* value) {
    return value && value->is_boolean() ? std::optional<bool>(value->get<bool>()) : std::nullopt;
}

bool json_string_is(const json* value, std::string_view expected) {
    const std::string* text = text_of(value);
    return text && *text == expected;
}

bool json_bool_is(const json* value, bool expected) {
    return value && value->is_boolean() && value->get<bool>() == expected;
}

bool json_text_is(const json& document, std::string_view pointer, std::string_view expected) {
    return json_string_is(find_json_pointer(document, pointer), expected);
}

bool json_is_true(const json& document, std::string_view pointer) {
    return json_bool_is(find_json_pointer(document, pointer), true);
}

bool json_is_false(const json& document, std::string_view pointer) {
    return json_bool_is(find_json_pointer(document, pointer), false);
}

const json& json_at_or_null(const json& document, std::string_view pointer) {
    // Static, so the reference returned for an absent value stays valid after the call; its
    // address is the same for all such lookups.
    static const json null_value;
    const json* value = find_json_pointer(document, pointer);
    return value ? *value : null_value;
}

json json_copy_or_null(const json& document, std::string_view pointer) {
    // The nullptr becomes a JSON null as the fallback.
    return json_copy_or(document, pointer, nullptr);
}

json json_copy_or(const json& document, std::string_view pointer, json fallback) {
    const json* value = find_json_pointer(document, pointer);
    return value ? *value : std::move(fallback);
}

std::optional<double> json_optional_number(const json* value) {
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    return value->get<double>();
}

} // namespace kelvanor
