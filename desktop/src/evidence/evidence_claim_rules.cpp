/*
 * Supplies the small functions from which claims are built. The reading half takes values out of a
 * source and answers null, false, zero or an empty list when they are not there, so reading does
 * not fail on an incomplete source. The checking half works on text already read and returns a
 * failure with a fixed message when it breaks a rule. Nothing is shared between calls, so the only
 * order is to read first and check afterwards.
 */
#include "evidence/evidence_claim_rules.hpp"

#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"

#include <limits>
#include <utility>

namespace kelvanor {
namespace {

// Spelled out as ranges so that the answer does not depend on the locale; bytes outside ASCII fail
// all three.
bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

bool is_hex_digest(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

json copy_claim(const json& source, std::string_view pointer) {
    // A stored null and a missing value give the same result, so a caller cannot tell them apart.
    const json* value = find_json_pointer(source, pointer);
    return value ? *value : json(nullptr);
}

json copy_member_claim(const json& source, std::string_view name) {
    // Asking for the object below throws on any other type, so an array or a text has to leave
    // here.
    if (!source.is_object())
        return nullptr;
    const auto& object = source.get_ref<const json::object_t&>();
    // The name is taken literally: unlike in a pointer, "/" and "~" have no special meaning.
    const auto it = object.find(name);
    return it == object.end() ? json(nullptr) : it->second;
}

json copy_flag_claim(const json& source, std::string_view pointer) {
    const json* value = find_json_pointer(source, pointer);
    // Only absence becomes false. A stored null, number or text is copied as it is, so the claim
    // is not bound to be a boolean.
    return value ? *value : json(false);
}

std::uint64_t count_claim(const json& source, std::string_view pointer) {
    // 3 gives 3, while 3.0, "3", -1 and a missing value give 0. A zero here can therefore also
    // mean that no usable count was found.
    return json_whole_count(find_json_pointer(source, pointer)).value_or(0);
}

std::uint64_t list_length_claim(const json& source, std::string_view pointer) {
    const json* value = find_json_pointer(source, pointer);
    // An object has a size too, so the array test is needed to keep its members from being counted
    // as a list.
    return value && value->is_array() ? value->size() : 0;
}

std::optional<std::string> text_claim(const json& source, std::string_view pointer) {
    return json_optional_text(find_json_pointer(source, pointer));
}

json declared_digest_claim(const json& source) {
    return copy_claim(source, "/integrity/digest");
}

Result<std::string> copy_enum_claim(const std::optional<std::string>& text,
                                    const std::vector<std::string_view>& allowed,
                                    std::string_view label) {
    // No text takes the same failure as a wrong word. The comparison is exact, without trimming or
    // ignoring case.
    if (text) {
        for (const auto word : allowed) {
            if (*text == word)
                return *text;
        }
    }
    return fail(std::string(label) + " invalide pour Evidence Ledger.");
}

json text_or_null(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

Result<std::string> check_ledger_workstack_id(const std::optional<std::string>& raw) {
    // A view into the caller's text, with no copy until the result is returned. From " ws-a1 " it
    // holds "ws-a1", and the length limits apply to that.
    const std::string_view id = trim_white_space(raw ? *raw : std::string_view{});
    // The prefix counts towards the length, so "ws-" alone, at three bytes, passes.
    bool valid = id.size() >= 3 && id.size() <= 128 && id.starts_with("ws-");
    for (const char c : id)
        valid = valid && (is_ascii_alnum(c) || c == '_' || c == '-');
    if (!valid)
        return fail("Identifiant Workstack invalide pour Evidence Ledger.");
    return std::string(id);
}

Result<std::string> check_ledger_candidate_id(std::string_view raw) {
    const std::string_view id = trim_white_space(raw);
    // The test for empty comes first because `front` must not be called on an empty view.
    // "a/b.c:1" passes; "/a", "a//b" and "a..b" do not, the last although its dots stand inside a
    // name.
    bool valid = !id.empty() && id.size() <= 320 && id.front() != '/' &&
                 id.find("..") == std::string_view::npos && id.find("//") == std::string_view::npos;
    for (const char c : id) {
        valid = valid &&
                (is_ascii_alnum(c) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_');
    }
    if (!valid)
        return fail("Identifiant de candidat Evidence Ledger invalide.");
    return std::string(id);
}

Result<std::string> candidate_id_claim(const std::optional<std::string>& raw) {
    return check_ledger_candidate_id(raw ? *raw : std::string_view{});
}

std::vector<std::string> collect_role_names(const json& source, std::string_view pointer) {
    std::vector<std::string> names;
    const json* value = find_json_pointer(source, pointer);
    if (!value || !value->is_array())
        return names;
    for (const json& element : *value) {
        // Elements that are not strings, and strings other than the three roles, are left out
        // without failing the source.
        if (!element.is_string())
            continue;
        const auto& name = element.get_ref<const std::string&>();
        if (name == "planner" || name == "worker" || name == "independent_verifier")
            names.push_back(name);
    }
    return names;
}

std::uint64_t count_available_candidates(const json& candidates) {
    std::uint64_t count = 0;
    if (!candidates.is_array())
        return 0;
    for (const json& candidate : candidates) {
        // A candidate that is not an object gives null here and is not counted. The type is tested
        // before the value is taken, since `get<bool>` throws on anything but a boolean, so 1 or
        // "true" do not count either.
        const json available = copy_member_claim(candidate, "available");
        if (available.is_boolean() && available.get<bool>())
            ++count;
    }
    return count;
}

json collect_lens_plan_digests(const json& source, std::string_view lens) {
    json digests = json::array();
    const std::string pointer = "/lenses/" + std::string(lens) + "/arrangements";
    const json* rows = find_json_pointer(source, pointer);
    if (!rows || !rows->is_array())
        return digests;
    // Rows without a digest are skipped, not filled with null, so an index in the result need not
    // match the row's index. A digest is copied whatever its type.
    for (const json& row : *rows) {
        if (!row.is_object())
            continue;
        const auto& object = row.get_ref<const json::object_t&>();
        if (const auto it = object.find("plan_digest"); it != object.end())
            digests.push_back(it->second);
    }
    return digests;
}

json component_actor(std::string_view id) {
    return {{"kind", "kelvanor_component"}, {"id", id}};
}

json local_owner_actor() {
    return {{"kind", "human_operator"}, {"id", "local_owner"}};
}

json claims_result_head(json actor, json workstack_id, std::string_view proof_level,
                        json declared_digest) {
    // The claims are not part of this head, so the arm has to add them. `proof_level` is a text in
    // each head, while the workstack and the digest may be null.
    return {{"actor", std::move(actor)},
            {"workstack_id", std::move(workstack_id)},
            {"proof_level", proof_level},
            {"source_integrity_sha256", std::move(declared_digest)}};
}

std::uint64_t latency_sum_claim(std::initializer_list<std::uint64_t> terms) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t sum = 0;
    // Compares with the room left before adding, since the sum itself could wrap. With 5 left and
    // a term of 10, 10 > 5 sets the maximum; after that no room is left, so later terms cannot
    // change it.
    for (const std::uint64_t term : terms)
        sum = term > kMax - sum ? kMax : sum + term;
    return sum;
}

} // namespace kelvanor
