#pragma once
// What the driver makes of what it reads over the protocol: a RemoteObject's
// scalar or the plain object it names (a proxy, a function, a date... is
// named by its code, never read), and the page's copier's text of one level
// of a value (see tolvenar_value_copier.hpp).
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kelvanor {

// The codes of a value that is not plain data, as the page's copier names
// them.
inline constexpr std::array<JudgeCode, 7> kValueCodes = {
    JudgeCode::value_accessor,  JudgeCode::value_function, JudgeCode::value_symbol_key,
    JudgeCode::value_prototype, JudgeCode::value_proxy,    JudgeCode::value_not_plain,
    JudgeCode::value_too_large};

// A plain object or array still to read.
struct RemoteRef {
    std::string id;
};

// A member's value: a scalar copied at once, or a remote object still to read.
using RemoteSlot = std::variant<ordered_json, RemoteRef>;

// One object of a level as the page's copier read it: its own enumerable
// data members in its own order, an array's "length" aside. A member without
// a scalar is an object, handed over apart for the driver to classify.
struct CopiedMember {
    std::string name;
    std::optional<ordered_json> scalar;
};

struct CopiedObject {
    bool array = false;
    bool own_prototype = false; // the realm's own Object.prototype or Array.prototype
    std::vector<CopiedMember> members;
};

// A level up to where the copier stopped: `failure` is none, or the code of
// the first member that is not plain data (the objects before it, and that
// object's members before it, are complete).
struct CopiedLevel {
    std::vector<CopiedObject> objects;
    std::optional<JudgeCode> failure;
};

// A protocol message's member, or null; its text, or empty.
const json& devtools_member(const json& object, const char* key);
std::string devtools_text(const json& object, const char* key);

// A RemoteObject: its scalar, or the id of the plain object or array it
// names, or the code of what it is instead.
Judged<RemoteSlot> remote_slot(const json& remote);

// An object a RemoteObject or a preview's entry describes (its "type" and
// "subtype"): true for an array, false for a plain object, or the code of
// what it is instead (a function, a proxy, a date, a node...).
Judged<bool> described_object_is_array(const json& described);

// The copier's text of one level; "devtools_message_unreadable" when it is
// not the copier's form.
Judged<CopiedLevel> read_copied_level(std::string_view text);

} // namespace kelvanor
