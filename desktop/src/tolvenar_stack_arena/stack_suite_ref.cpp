#include "tolvenar_stack_arena/stack_suite_ref.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
namespace {

std::optional<std::string> text_at(const json& document, const char* pointer) {
    const json* value = find_json_pointer(document, pointer);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::uint64_t> count_at(const json& document, const char* pointer) {
    return json_whole_count(find_json_pointer(document, pointer));
}

} // namespace

PlanSuiteRef read_plan_suite_ref(const json& plan) {
    return {text_at(plan, "/hidden_suite_ref/status"),
            {text_at(plan, "/hidden_suite_ref/suite_id"),
             text_at(plan, "/hidden_suite_ref/suite_digest"),
             text_at(plan, "/hidden_suite_ref/receipt_digest"),
             count_at(plan, "/hidden_suite_ref/hidden_seeds_total"),
             count_at(plan, "/hidden_suite_ref/private_checks_total")}};
}

StackSuiteRef read_receipt_suite_ref(const json& receipt) {
    return {text_at(receipt, "/suite_id"), text_at(receipt, "/suite_digest"),
            text_at(receipt, "/integrity/digest"), count_at(receipt, "/hidden_seeds_total"),
            count_at(receipt, "/private_checks_total")};
}

StackSuiteRef loaded_suite_ref(const HiddenSuiteRunInputs& suite) {
    return {suite.suite_id, suite.suite_digest, suite.receipt_digest, suite.hidden_seeds.size(),
            suite.private_checks_total};
}

} // namespace kelvanor
