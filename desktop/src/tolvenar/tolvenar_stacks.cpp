/*
 * Turns stack keys into catalog entries and checks stored bindings against the same table.
 * stack_rows holds the expected candidate of every role; the catalog reads it to pick candidates
 * from the routing, and the validator reads it to test candidate ids it is given. Keys go through
 * normalized_tolvenar_stacks first, since building an entry takes a known key for granted. A role
 * without a candidate stays in the entry with null, and that null is what later becomes a blocker.
 * Nothing is executed or scored here.
 */
#include "tolvenar/tolvenar_stacks.hpp"

#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "tolvenar/candidate_ids.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace kelvanor {
namespace {

// "ollama-local" is not among the defaults, so it has to be chosen by name.
constexpr std::array<std::string_view, 3> kDefaultStacks = {"codex-solo", "claude-solo",
                                                            "hermes-codex-claude"};

// Narrows a routing candidate to the fields a binding records and renames "id" to "candidate_id",
// the name validate_tolvenar_stack_roles looks up.
json bound_candidate(const json& candidate) {
    // A null quota flag is stored as false, so an unknown quota never reads as verified.
    const json& quota = json_at_or_null(candidate, "/auth/quota_verified");
    return {
        {"candidate_id", json_copy_or_null(candidate, "/id")},
        {"label", json_copy_or_null(candidate, "/label")},
        {"environment", json_copy_or_null(candidate, "/environment")},
        {"version", json_copy_or_null(candidate, "/version")},
        {"auth_status", json_copy_or_null(candidate, "/auth/status")},
        {"quota_verified", quota.is_null() ? json(false) : quota},
    };
}

// A fixed candidate that does not come from the routing, so the role it fills cannot become a
// blocker.
json deterministic_evaluator() {
    return {{"candidate_id", kDeterministicEvaluatorId},
            {"label", "Evaluateur deterministe Tolvenar"},
            {"environment", "isolated_evaluator"},
            {"version", "2026-07-12"},
            {"auth_status", "not_required"},
            {"quota_verified", true}};
}

// Scans all candidates and keeps the smallest matching id in byte order, so the choice does not
// depend on the order of the routing. Between "codex-cli:wsl_default" and
// "codex-cli:windows_native" the second wins, as 'i' sorts before 's'. Gives null when none fits.
json find_available_candidate_by_prefix(const json& routing, std::string_view prefix) {
    const json& candidates = json_at_or_null(routing, "/candidates");
    const json* kept = nullptr;
    if (candidates.is_array()) {
        for (const json& candidate : candidates) {
            const json& id = json_at_or_null(candidate, "/id");
            if (!json_is_true(candidate, "/available") || !id.is_string())
                continue;
            const auto& text = id.get_ref<const std::string&>();
            if (!text.starts_with(prefix) || !is_safe_candidate_id(text))
                continue;
            // `kept` is set only after its id was found to be a string, which the lookup and the
            // string reference here rely on.
            if (!kept || text < (*kept)["id"].get_ref<const std::string&>())
                kept = &candidate;
        }
    }
    return kept ? bound_candidate(*kept) : json(nullptr);
}

// Needs an exact id from the caller and never picks a local model by itself: no id, or one of
// another form, gives null, and so does a model that is not available.
json find_ollama_candidate(const json& routing, const std::optional<std::string>& wanted) {
    if (!wanted || !is_ollama_candidate_id(*wanted))
        return nullptr;
    const json& candidates = json_at_or_null(routing, "/candidates");
    if (!candidates.is_array())
        return nullptr;
    for (const json& candidate : candidates) {
        if (json_is_true(candidate, "/available") &&
            json_text_is(candidate, "/kind", "local_model") &&
            json_text_is(candidate, "/provider", "ollama") &&
            json_text_is(candidate, "/id", *wanted))
            return bound_candidate(candidate);
    }
    return nullptr;
}

// A null candidate is kept as it is, so the binding still names its role for
// missing_role_blockers.
json make_role_binding(std::string_view role, json candidate) {
    return {{"role", role}, {"candidate", std::move(candidate)}, {"execution_started", false}};
}

// The stack's roles in binding order, each with its expected candidate id:
// a value ending with ":" is a prefix, "ollama" any local Ollama id.
struct StackRow {
    std::string_view key;
    std::string_view label;
    std::vector<std::pair<std::string_view, std::string_view>> roles;
};
// Built on the first call and kept until the program ends, so the pointers find_stack returns stay
// valid.
const std::vector<StackRow>& stack_rows() {
    static const std::vector<StackRow> rows = {
        {"codex-solo",
         "Codex CLI seul",
         {{"worker", "codex-cli:"}, {"independent_verifier", kDeterministicEvaluatorId}}},
        {"claude-solo",
         "Claude Code seul",
         {{"worker", "claude-code:"}, {"independent_verifier", kDeterministicEvaluatorId}}},
        {"ollama-local",
         "Modèle Ollama local",
         {{"worker", "ollama"}, {"independent_verifier", kDeterministicEvaluatorId}}},
        {"hermes-codex-claude",
         "Hermes planifie, Codex construit, Claude verifie",
         {{"planner", "hermes-agent:"},
          {"worker", "codex-cli:"},
          {"independent_verifier", "claude-code:"}}},
    };
    return rows;
}
const StackRow* find_stack(std::string_view key) {
    for (const auto& row : stack_rows()) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Upper and lower case ASCII letters lie 32 apart ('A' 65, 'a' 97). Other bytes, including
        // those of UTF-8 sequences, pass unchanged.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return out;
}

} // namespace

Result<std::vector<std::string>>
normalized_tolvenar_stacks(const std::optional<std::vector<std::string>>& chosen) {
    std::vector<std::string> given;
    if (!chosen) {
        for (const auto key : kDefaultStacks)
            given.emplace_back(key);
    } else {
        given = *chosen;
    }
    // An explicitly empty list is refused, unlike an absent one, which takes the defaults. Four is
    // the number of rows in the table, so a longer list could only hold repeats or unknown keys.
    if (given.empty() || given.size() > 4)
        return fail("Selection de stacks Tolvenar invalide.");
    std::vector<std::string> keys;
    for (const auto& entry : given) {
        std::string key = lower_ascii(trim_white_space(entry));
        if (!find_stack(key))
            return fail("Stack Tolvenar inconnue.");
        // Compared after trimming and lowercasing, so " Codex-Solo " and "codex-solo" count as the
        // same stack.
        if (std::ranges::find(keys, key) != keys.end())
            return fail("Stack Tolvenar dupliquee.");
        keys.push_back(std::move(key));
    }
    return keys;
}

// Gives "missing_" plus the role, in binding order, so a null worker yields "missing_worker".
// Entries without a text role add nothing, and input that is not an array gives an empty list.
std::vector<std::string> missing_role_blockers(const json& bindings) {
    std::vector<std::string> blockers;
    if (!bindings.is_array())
        return blockers;
    for (const json& binding : bindings) {
        // `contains` comes first because operator[] on a const object requires the key to exist.
        const bool unbound = binding.is_object() &&
                             (!binding.contains("candidate") || binding["candidate"].is_null());
        if (unbound && binding.contains("role") && binding["role"].is_string())
            blockers.push_back("missing_" + binding["role"].get<std::string>());
    }
    return blockers;
}

// Skips entries without a text role, so the result can be shorter than the input; the validator
// uses that difference.
std::vector<std::string> collect_binding_roles(const json& bindings) {
    std::vector<std::string> roles;
    if (!bindings.is_array())
        return roles;
    for (const json& binding : bindings) {
        if (binding.is_object() && binding.contains("role") && binding["role"].is_string())
            roles.push_back(binding["role"].get<std::string>());
    }
    return roles;
}

json tolvenar_stack_catalog(std::string_view key, const json& routing,
                            const std::string& protocol_digest,
                            const std::optional<std::string>& ollama_candidate_id) {
    const StackRow& row = *find_stack(key);
    json bindings = json::array();
    for (const auto& [role, expected] : row.roles) {
        json candidate;
        // "ollama" has to be tested before the last branch, which would take it for a prefix and
        // bind a model the caller did not name.
        if (expected == "ollama")
            candidate = find_ollama_candidate(routing, ollama_candidate_id);
        else if (expected == kDeterministicEvaluatorId)
            candidate = deterministic_evaluator();
        else
            candidate = find_available_candidate_by_prefix(routing, expected);
        bindings.push_back(make_role_binding(role, std::move(candidate)));
    }
    // Has to run before `bindings` is moved into the result below.
    const auto blockers = missing_role_blockers(bindings);
    return {
        {"key", row.key},
        {"label", row.label},
        {"available", blockers.empty()},
        {"bindings", std::move(bindings)},
        {"blockers", json(blockers)},
        {"protocol_digest", protocol_digest},
        {"execution_started", false},
        {"scores_computed", false},
    };
}

std::vector<json> build_candidate_stack_entries(const std::vector<std::string>& keys,
                                                const json& routing,
                                                const std::string& protocol_digest,
                                                const std::optional<std::string>& ollama_id) {
    std::vector<json> entries;
    for (const auto& key : keys)
        entries.push_back(tolvenar_stack_catalog(key, routing, protocol_digest, ollama_id));
    return entries;
}

// Accepts the bindings in any order. Without candidates_required an unbound role passes, but an id
// that is present must still match the row.
Result<void> validate_tolvenar_stack_roles(std::string_view key, const json& bindings,
                                           bool candidates_required) {
    const StackRow* row = find_stack(key);
    if (!row)
        return fail("Stack Tolvenar inconnue.");
    if (!bindings.is_array() || bindings.size() != row->roles.size())
        return fail("Nombre de roles Tolvenar incoherent.");
    const auto roles = collect_binding_roles(bindings);
    // One comparison covers both repeated and missing roles, since either makes the set smaller:
    // two "worker" entries give 1 against 2.
    if (std::set<std::string>(roles.begin(), roles.end()).size() != bindings.size())
        return fail("Roles Tolvenar dupliques ou absents.");
    // The count matches and the roles are distinct, so finding each expected role also proves that
    // no foreign role is present.
    for (const auto& [role, expected] : row->roles) {
        const json* binding = nullptr;
        for (const json& item : bindings) {
            if (json_text_is(item, "/role", role)) {
                binding = &item;
                break;
            }
        }
        const std::string name(role);
        if (!binding)
            return fail("Role Tolvenar absent: " + name + ".");
        const json& id = json_at_or_null(*binding, "/candidate/candidate_id");
        if (id.is_string()) {
            const auto& text = id.get_ref<const std::string&>();
            // The form of the table value picks the test. "codex-cli:" ends with a colon and is a
            // prefix; the deterministic evaluator's id has its colon in the middle and must match
            // in full.
            const bool fits = expected == "ollama"      ? is_ollama_candidate_id(text)
                              : expected.ends_with(":") ? text.starts_with(expected)
                                                        : text == expected;
            if (!fits)
                return fail("Candidat Tolvenar incoherent: " + name + ".");
        } else if (candidates_required) {
            return fail("Candidat Tolvenar absent: " + name + ".");
        }
    }
    return {};
}

} // namespace kelvanor
