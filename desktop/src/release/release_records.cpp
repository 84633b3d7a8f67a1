/*
 * Turns parsed JSON into typed trust and receipt records, or into nullopt when the shape differs
 * in any way. Both readers first pass the objects through is_record, which demands an exact set of
 * members and kinds, and only then extract values, so the extraction can rely on every member
 * being there. Only the shape is judged: a record with "ok" false or an unfamiliar schema is still
 * returned, and its values are left to the caller.
 */
#include "release/release_records.hpp"

#include "core/json_pointer_lookup.hpp"

#include <algorithm>
#include <initializer_list>

namespace kelvanor {
namespace {

enum class Kind { string, boolean, object, array };

// The switch has no default, so compilers that warn about unhandled enumerators can point here
// when Kind grows. The return after it covers a value outside the enumerators.
bool has_kind(const json& value, Kind kind) {
    switch (kind) {
    case Kind::string:
        return value.is_string();
    case Kind::boolean:
        return value.is_boolean();
    case Kind::object:
        return value.is_object();
    case Kind::array:
        return value.is_array();
    }
    return false;
}

// A strict record: an object holding exactly these members, each of its kind.
// The reader has already refused a member given twice.
bool is_record(const json& value,
               std::initializer_list<std::pair<std::string_view, Kind>> members) {
    // Equal counts plus every listed name being found leave no room for an extra member, provided
    // the list names no member twice. With six names listed, an object of seven members fails
    // here, while one of six with a misspelled name passes here and fails in the lookup below.
    if (!value.is_object() || value.size() != members.size())
        return false;
    return std::all_of(members.begin(), members.end(), [&](const auto& member) {
        auto it = value.find(std::string(member.first));
        return it != value.end() && has_kind(*it, member.second);
    });
}

} // namespace

// Works from the outside in: each level is checked before at() steps into it, because at() throws
// on a missing member where this function should return nullopt.
std::optional<ReleaseTrustRecord> read_release_trust(const json& anchor) {
    if (!is_record(anchor, {{"ok", Kind::boolean},
                            {"schema", Kind::string},
                            {"key_id", Kind::string},
                            {"algorithm", Kind::string},
                            {"spki_sha256", Kind::string},
                            {"public_key", Kind::object}}))
        return std::nullopt;
    const json& key = anchor.at("public_key");
    if (!is_record(key, {{"jwk", Kind::object},
                         {"modulus_base64", Kind::string},
                         {"exponent_base64", Kind::string}}))
        return std::nullopt;
    const json& jwk = key.at("jwk");
    if (!is_record(jwk, {{"kty", Kind::string},
                         {"alg", Kind::string},
                         {"use", Kind::string},
                         {"key_ops", Kind::array},
                         {"n", Kind::string},
                         {"e", Kind::string}}))
        return std::nullopt;
    // is_record only established that this is an array. The elements need their own check, as
    // converting a non-string element to std::string below would throw. An empty array passes and
    // yields an empty list.
    const json& ops = jwk.at("key_ops");
    if (!std::all_of(ops.begin(), ops.end(), [](const json& op) { return op.is_string(); }))
        return std::nullopt;
    // The pointers are relative to the object passed in, so "/n" is looked up in jwk and
    // "/modulus_base64" in key. Designated initializers must keep the order in which the record
    // declares its fields.
    return ReleaseTrustRecord{
        .ok = anchor.at("ok").get<bool>(),
        .schema = json_text_or(anchor, "/schema"),
        .key_id = json_text_or(anchor, "/key_id"),
        .algorithm = json_text_or(anchor, "/algorithm"),
        .spki_sha256 = json_text_or(anchor, "/spki_sha256"),
        .jwk = {.kty = json_text_or(jwk, "/kty"),
                .alg = json_text_or(jwk, "/alg"),
                .use = json_text_or(jwk, "/use"),
                .key_ops = ops.get<std::vector<std::string>>(),
                .n = json_text_or(jwk, "/n"),
                .e = json_text_or(jwk, "/e")},
        .modulus_base64 = json_text_or(key, "/modulus_base64"),
        .exponent_base64 = json_text_or(key, "/exponent_base64"),
    };
}

// The receipt is flat, so one check covers it. The digest, the time and the signature stay plain
// text here: a signature that is not valid base64 still gives a record.
std::optional<ReleaseReceiptRecord> read_release_receipt(const json& receipt) {
    if (!is_record(receipt, {{"ok", Kind::boolean},
                             {"schema", Kind::string},
                             {"key_id", Kind::string},
                             {"algorithm", Kind::string},
                             {"manifest_sha256", Kind::string},
                             {"signed_at", Kind::string},
                             {"signature_base64", Kind::string}}))
        return std::nullopt;
    return ReleaseReceiptRecord{
        .ok = receipt.at("ok").get<bool>(),
        .schema = json_text_or(receipt, "/schema"),
        .key_id = json_text_or(receipt, "/key_id"),
        .algorithm = json_text_or(receipt, "/algorithm"),
        .manifest_sha256 = json_text_or(receipt, "/manifest_sha256"),
        .signed_at = json_text_or(receipt, "/signed_at"),
        .signature_base64 = json_text_or(receipt, "/signature_base64"),
    };
}

} // namespace kelvanor
