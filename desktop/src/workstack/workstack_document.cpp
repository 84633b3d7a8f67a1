#include "workstack/workstack_document.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"

#include <array>
#include <string>
#include <utility>

namespace kelvanor {
namespace {

constexpr std::array<std::pair<std::string_view, bool>, 7> kPlanOnlyPolicy = {{
    {"plan_only", true},
    {"start_agents", false},
    {"create_worktrees", false},
    {"write_board", false},
    {"publish", false},
    {"merge", false},
    {"human_gate_non_delegable", true},
}};

bool has_plan_only_policy(const json& document) {
    const json* policy = find_json_member(document, "policy");
    if (!policy || !policy->is_object())
        return false;
    for (const auto& [flag, expected] : kPlanOnlyPolicy) {
        if (!json_bool_is(find_json_member(*policy, flag), expected))
            return false;
    }
    return true;
}

} // namespace

Result<void> validate_workstack_document(const json& document) {
    const json* schema = find_json_member(document, "schema");
    if (!schema || !schema->is_string() ||
        schema->get_ref<const std::string&>() != kWorkstackSchema)
        return fail("Contrat Workstack invalide.");
    if (!json_bool_is(find_json_member(document, "execution_enabled"), false))
        return fail("Le Capability Router refuse un Workstack executable.");
    if (!has_plan_only_policy(document))
        return fail("Politique Workstack non compatible avec le mode simulation.");
    // Only the length is asked here: a 64-byte digest that is not hex is a
    // mismatch, not an absent digest.
    const json* integrity = find_json_member(document, "integrity");
    const json* digest = integrity ? find_json_member(*integrity, "digest") : nullptr;
    if (!digest || !digest->is_string() || digest->get_ref<const std::string&>().size() != 64)
        return fail("Empreinte Workstack absente.");
    if (canonical_digest_without(document, {"integrity"}) != digest->get_ref<const std::string&>())
        return fail("Empreinte Workstack incoherente.");
    return {};
}

} // namespace kelvanor
