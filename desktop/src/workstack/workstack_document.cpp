#include "workstack/workstack_document.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {
namespace {

// The simulation's promises: the plan only plans, and a person keeps the
// last word.
constexpr std::array<JsonFlagRule, 7> kPlanOnlyPolicy{{
    {"/policy/plan_only", true},
    {"/policy/start_agents", false},
    {"/policy/create_worktrees", false},
    {"/policy/write_board", false},
    {"/policy/publish", false},
    {"/policy/merge", false},
    {"/policy/human_gate_non_delegable", true},
}};

} // namespace

WorkstackDocumentRecord read_workstack_document(const json& document) {
    return {
        .schema = json_optional_text(find_json_member(document, "schema")),
        .execution_enabled = json_optional_bool(find_json_member(document, "execution_enabled")),
        .policy = read_json_flags(document, kPlanOnlyPolicy),
        .digest = json_optional_text(find_json_pointer(document, "/integrity/digest")),
    };
}

Result<void> validate_workstack_document(const json& document) {
    const WorkstackDocumentRecord read = read_workstack_document(document);
    if (read.schema != kWorkstackSchema)
        return fail("Contrat Workstack invalide.");
    if (read.execution_enabled != false)
        return fail("Le Capability Router refuse un Workstack executable.");
    if (!std::ranges::all_of(read.policy, &JsonFlag::holds))
        return fail("Politique Workstack non compatible avec le mode simulation.");
    // Only the length is asked here: a 64-byte digest that is not hex is a
    // mismatch, not an absent digest.
    if (!read.digest || read.digest->size() != 64)
        return fail("Empreinte Workstack absente.");
    if (canonical_digest_without(document, {"integrity"}) != *read.digest)
        return fail("Empreinte Workstack incoherente.");
    return {};
}

} // namespace kelvanor
