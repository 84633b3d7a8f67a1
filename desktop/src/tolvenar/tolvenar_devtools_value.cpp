/*
 * Turns the DevTools protocol's JSON about a remote object into local plain data, or into the code
 * of what makes it unacceptable. The lookup helpers answer null or empty text for whatever is
 * absent or of another type, so the two parsers can chain them without checking each level.
 * remote_node walks one property list and hands each kept member to remote_slot. A nested object
 * comes back as an id, not its contents, so going deeper is left to the caller.
 */
#include "tolvenar/tolvenar_devtools_value.hpp"

#include <charconv>
#include <cmath>

namespace kelvanor {

// The reference points into the object passed in, or to the static null, so the object must
// outlive it.
const json& devtools_member(const json& object, const char* key) {
    static const json none;
    if (!object.is_object()) {
        return none;
    }
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::string devtools_text(const json& object, const char* key) {
    const json& value = devtools_member(object, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

namespace {

const auto& member = devtools_member;
const auto& text_member = devtools_text;

// The whole name must be the expected number in its shortest form: for 2, "2" passes while "02"
// and "2x" fail. An empty name fails in from_chars, before name[0] is read.
bool is_index(std::string_view name, std::size_t expected) {
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), index);
    return ec == std::errc() && end == name.data() + name.size() && index == expected &&
           (name.size() == 1 || name[0] != '0');
}

} // namespace

Result<RemoteSlot> remote_slot(const json& remote) {
    const std::string type = text_member(remote, "type");
    const std::string subtype = text_member(remote, "subtype");
    if (type == "string" || type == "boolean") {
        const json& value = member(remote, "value");
        if ((type == "string" && !value.is_string()) ||
            (type == "boolean" && !value.is_boolean())) {
            return fail(std::string(kValueNotPlain));
        }
        return RemoteSlot(ordered_json(value));
    }
    if (type == "number") {
        // -0 reads as 0, as in JSON; NaN and the infinities have no JSON form.
        if (text_member(remote, "unserializableValue") == "-0") {
            return RemoteSlot(ordered_json(0));
        }
        const json& value = member(remote, "value");
        if (!value.is_number() ||
            (value.is_number_float() && !std::isfinite(value.get<double>()))) {
            return fail(std::string(kValueNotPlain));
        }
        return RemoteSlot(ordered_json(value));
    }
    if (type == "function") {
        return fail(std::string(kValueFunction));
    }
    if (type != "object") {
        return fail(std::string(kValueNotPlain)); // undefined, symbol, bigint
    }
    if (subtype == "null") {
        return RemoteSlot(ordered_json(nullptr));
    }
    if (subtype == "proxy") {
        return fail(std::string(kValueProxy));
    }
    if (!subtype.empty() && subtype != "array") {
        return fail(std::string(kValueNotPlain)); // dates, maps, nodes, errors...
    }
    const std::string id = text_member(remote, "objectId");
    if (id.empty()) {
        return fail(std::string(kValueNotPlain));
    }
    return RemoteSlot(RemoteRef{id, subtype == "array"});
}

Result<RemoteNode> remote_node(const RemoteRef& ref, const json& properties) {
    const bool array = ref.array;
    RemoteNode node;
    node.array = array;
    // A missing list reads as null and loops zero times. A null prototype carries no objectId, so
    // both cases end in the refusal below.
    for (const json& internal : member(properties, "internalProperties")) {
        if (text_member(internal, "name") == "[[Prototype]]") {
            node.prototype = text_member(member(internal, "value"), "objectId");
        }
    }
    if (node.prototype.empty()) {
        return fail(std::string(kValuePrototype));
    }
    const json& list = member(properties, "result");
    if (!list.is_array()) {
        return fail("devtools_message_unreadable");
    }
    std::size_t length = 0;
    for (const json& property : list) {
        // Symbol keys and accessors are refused before the enumerable filter, so hidden ones count
        // too.
        if (!member(property, "symbol").is_null()) {
            return fail(std::string(kValueSymbolKey));
        }
        if (!member(property, "get").is_null() || !member(property, "set").is_null()) {
            return fail(std::string(kValueAccessor));
        }
        const std::string name = text_member(property, "name");
        // An array's length is not enumerable; the filter below would drop it and leave length at
        // 0.
        if (array && name == "length") {
            const json& value = member(member(property, "value"), "value");
            if (!value.is_number_unsigned() && !value.is_number_integer()) {
                return fail(std::string(kValueNotPlain));
            }
            length = value.get<std::size_t>();
            continue;
        }
        // A member JSON would not write is not part of the value.
        if (member(property, "enumerable") != json(true)) {
            continue;
        }
        // The count of members so far is the next index due: with indices 0, 1 and 3, the third
        // member is expected to be 2 and fails.
        if (array && !is_index(name, node.members.size())) {
            return fail(std::string(kValueNotPlain)); // a hole or a named member
        }
        node.members.emplace_back(name, TRY(remote_slot(member(property, "value"))));
    }
    // Catches holes at the end, such as two members with a length of 5.
    if (array && node.members.size() != length) {
        return fail(std::string(kValueNotPlain));
    }
    return node;
}

} // namespace kelvanor
