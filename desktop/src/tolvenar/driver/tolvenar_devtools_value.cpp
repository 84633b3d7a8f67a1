/*
 * Turns the JSON that the browser sends about page values into the driver's own types, refusing
 * whatever is not plain data. Two routes lead in: a single described value becomes a scalar or a
 * reference by object id, and a whole level of objects written as text is parsed into names and
 * scalars. Both read fields through lookups that give null or an empty string for a missing key,
 * so a malformed message ends as a judged failure, not an exception.
 */
#include "tolvenar/driver/tolvenar_devtools_value.hpp"

#include "core/json_surrogates.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor {

// The result refers into the object passed in, or to one shared null, so that object must outlive
// it.
const json& devtools_member(const json& object, const char* key) {
    static const json none;
    if (!object.is_object()) {
        return none;
    }
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// A field that is absent and one that is not a string both read as empty; callers cannot tell them
// apart.
std::string devtools_text(const json& object, const char* key) {
    const json& value = devtools_member(object, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

namespace {

const auto& member = devtools_member;
const auto& text_member = devtools_text;

} // namespace

// Scalars are copied out at once, while objects and arrays keep only their id.
Judged<RemoteSlot> remote_slot(const json& remote) {
    const std::string type = text_member(remote, "type");
    const std::string subtype = text_member(remote, "subtype");
    if (type == "string" || type == "boolean") {
        const json& value = member(remote, "value");
        if ((type == "string" && !value.is_string()) ||
            (type == "boolean" && !value.is_boolean())) {
            return judge_failure(JudgeCode::value_not_plain);
        }
        return RemoteSlot(ordered_json(value));
    }
    if (type == "number") {
        // -0 reads as 0, as in JSON; NaN and the infinities have no JSON form.
        if (text_member(remote, "unserializableValue") == "-0") {
            return RemoteSlot(ordered_json(0));
        }
        // NaN arrives with its text in unserializableValue and no value, so the lookup gives null
        // and the number is refused here.
        const json& value = member(remote, "value");
        if (!value.is_number() ||
            (value.is_number_float() && !std::isfinite(value.get<double>()))) {
            return judge_failure(JudgeCode::value_not_plain);
        }
        return RemoteSlot(ordered_json(value));
    }
    // Null is described as an object, so it must be taken before the check below, which refuses
    // that subtype.
    if (type == "object" && subtype == "null") {
        return RemoteSlot(ordered_json(nullptr));
    }
    // Called for its refusals alone: functions, proxies and undefined stop here, and the array
    // answer is dropped.
    TRY(described_object_is_array(remote));
    const std::string id = text_member(remote, "objectId");
    if (id.empty()) {
        return judge_failure(JudgeCode::value_not_plain);
    }
    return RemoteSlot(RemoteRef{id});
}

Judged<bool> described_object_is_array(const json& described) {
    const std::string type = text_member(described, "type");
    const std::string subtype = text_member(described, "subtype");
    if (type == "function") {
        return judge_failure(JudgeCode::value_function);
    }
    if (type != "object") {
        return judge_failure(JudgeCode::value_not_plain); // undefined, symbol, bigint
    }
    if (subtype == "proxy") {
        return judge_failure(JudgeCode::value_proxy);
    }
    if (!subtype.empty() && subtype != "array") {
        return judge_failure(
            JudgeCode::value_not_plain); // null here, dates, maps, nodes, errors...
    }
    return subtype == "array";
}

Judged<CopiedLevel> read_copied_level(std::string_view text) {
    const auto unreadable = [] { return judge_failure(JudgeCode::devtools_message_unreadable); };
    // JSON.stringify writes a page's lone surrogates as lone escapes.
    const std::optional<std::string> mended = mend_lone_surrogate_escapes(text);
    auto parsed = parse_json_strict(mended ? std::string_view(*mended) : text);
    if (!parsed || !parsed->is_object()) {
        return unreadable();
    }
    const json& objects = member(*parsed, "objects");
    const json& failure = member(*parsed, "failure");
    // The size check refuses unknown keys: with no failure, an added "extra" makes two keys where
    // one is allowed.
    if (!objects.is_array() || parsed->size() != (failure.is_null() ? 1U : 2U) ||
        !(failure.is_null() || failure.is_string())) {
        return unreadable();
    }
    CopiedLevel level;
    // The copier runs where the page runs: only a code of its own is taken
    // as what it names, anything else stands for a value that is not plain.
    if (failure.is_string() && !failure.get_ref<const std::string&>().empty()) {
        const auto named = judge_code_named(failure.get_ref<const std::string&>());
        level.failure =
            named && std::find(kValueCodes.begin(), kValueCodes.end(), *named) != kValueCodes.end()
                ? *named
                : JudgeCode::value_not_plain;
    }
    for (const json& object : objects) {
        // An object is written as its two flags followed by its members, as in
        // [false,true,["seed",[7]],["cells"]].
        if (!object.is_array() || object.size() < 2 || !object[0].is_boolean() ||
            !object[1].is_boolean()) {
            return unreadable();
        }
        CopiedObject copied{
            .array = object[0].get<bool>(), .own_prototype = object[1].get<bool>(), .members = {}};
        for (std::size_t i = 2; i < object.size(); ++i) {
            const json& entry = object[i];
            // A scalar comes wrapped in an array of one, which keeps ["a",[null]], a null scalar,
            // apart from ["a"], a member without one; ["a",7] and ["a",[1,2]] are refused.
            if (!entry.is_array() || entry.empty() || entry.size() > 2 || !entry[0].is_string() ||
                (entry.size() == 2 && (!entry[1].is_array() || entry[1].size() != 1))) {
                return unreadable();
            }
            CopiedMember copied_member{.name = entry[0].get<std::string>(), .scalar = {}};
            if (entry.size() == 2) {
                copied_member.scalar = ordered_json(entry[1][0]);
            }
            copied.members.push_back(std::move(copied_member));
        }
        level.objects.push_back(std::move(copied));
    }
    return level;
}

} // namespace kelvanor
