#pragma once
// What the driver makes of a remote object's members, read with
// Runtime.getProperties (own members only): a plain copy, or the short code
// of the first member that is not plain data. Reading the descriptors runs
// no code of the page: a getter is listed, not called, and a proxy's traps
// are never asked.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kelvanor {

// The codes of a value that is not plain data.
inline constexpr std::string_view kValueAccessor = "value_accessor";
inline constexpr std::string_view kValueFunction = "value_function";
inline constexpr std::string_view kValueSymbolKey = "value_symbol_key";
inline constexpr std::string_view kValuePrototype = "value_prototype";
inline constexpr std::string_view kValueProxy = "value_proxy";
inline constexpr std::string_view kValueNotPlain = "value_not_plain";
inline constexpr std::string_view kValueTooLarge = "value_too_large";

// A plain object or array still to read.
struct RemoteRef {
    std::string id;
    bool array = false;
};

// A member's value: a scalar copied at once, or a remote object still to read.
using RemoteSlot = std::variant<ordered_json, RemoteRef>;

struct RemoteNode {
    bool array = false;
    std::vector<std::pair<std::string, RemoteSlot>> members; // in the object's own order
    std::string prototype;                                   // the [[Prototype]]'s object id
};

// A protocol message's member, or null; its text, or empty.
const json& devtools_member(const json& object, const char* key);
std::string devtools_text(const json& object, const char* key);

// A RemoteObject: its scalar, or the id of the plain object or array it
// names, or the code of what it is instead.
Result<RemoteSlot> remote_slot(const json& remote);

// One object's getProperties answer. Own enumerable members only, an array's "length" aside; an
// array must hold every index below its length.
Result<RemoteNode> remote_node(const RemoteRef& ref, const json& properties);

} // namespace kelvanor
