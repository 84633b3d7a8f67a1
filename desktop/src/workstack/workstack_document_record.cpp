#include "workstack/workstack_document_record.hpp"

#include "core/json_pointer_lookup.hpp"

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

} // namespace kelvanor
