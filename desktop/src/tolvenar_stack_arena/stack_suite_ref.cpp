/*
 * Builds the same five-field reference from a plan, a receipt or a loaded suite, by JSON pointer
 * for the first two and straight from the struct for the third. The initializers are positional,
 * so their order must follow the declaration order of StackSuiteRef: two swapped texts would still
 * compile and show only as a mismatch.
 */
#include "tolvenar_stack_arena/stack_suite_ref.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
PlanSuiteRef read_plan_suite_ref(const json& plan) {
    return {json_optional_text(find_json_pointer(plan, "/hidden_suite_ref/status")),
            {json_optional_text(find_json_pointer(plan, "/hidden_suite_ref/suite_id")),
             json_optional_text(find_json_pointer(plan, "/hidden_suite_ref/suite_digest")),
             json_optional_text(find_json_pointer(plan, "/hidden_suite_ref/receipt_digest")),
             json_whole_count(find_json_pointer(plan, "/hidden_suite_ref/hidden_seeds_total")),
             json_whole_count(find_json_pointer(plan, "/hidden_suite_ref/private_checks_total"))}};
}

StackSuiteRef read_receipt_suite_ref(const json& receipt) {
    return {json_optional_text(find_json_pointer(receipt, "/suite_id")),
            json_optional_text(find_json_pointer(receipt, "/suite_digest")),
            json_optional_text(find_json_pointer(receipt, "/integrity/digest")),
            json_whole_count(find_json_pointer(receipt, "/hidden_seeds_total")),
            json_whole_count(find_json_pointer(receipt, "/private_checks_total"))};
}

// The seed total is the size of the loaded list, so it always holds a number; a reference whose
// total read as nothing differs from this one.
StackSuiteRef loaded_suite_ref(const HiddenSuiteRunInputs& suite) {
    return {suite.suite_id, suite.suite_digest, suite.receipt_digest, suite.hidden_seeds.size(),
            suite.private_checks_total};
}

} // namespace kelvanor
