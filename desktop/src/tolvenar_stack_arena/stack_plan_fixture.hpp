/*
 * Supplies constant inputs for plan tests: a filled-in compile request and the receipt of a
 * generated suite. A test that passes its own stages replaces the whole default list, while
 * schema, label and run count stay as set here.
 */
#pragma once
// A compile request and a sealed hidden-suite receipt for plan tests.
#include "tolvenar/hidden_suite.hpp"
#include "tolvenar_stack_arena/stack_stages.hpp"

#include <cstdint>
#include <vector>

namespace kelvanor::test {

inline CompileTolvenarStackPlanRequest stack_request(
    std::vector<StackStageInput> stages = {{"planner", "moonshot_kimi", "Kimi", "K2"},
                                           {"builder", "xai_grok", "Grok Code", "4.2"},
                                           {"reviewer", "anthropic_claude", "Claude", "4.5"},
                                           {"repairer", "xai_grok", "Grok Code", "4.2"},
                                           {"final_verifier", "ollama_local", "Qwen", "3"}}) {
    CompileTolvenarStackPlanRequest request;
    request.schema = "kelvanor.tolvenar_stack_plan_compile_request.v1";
    request.label = "Ma stack";
    request.target_runs = 3;
    request.stages = std::move(stages);
    return request;
}

inline json sealed_suite_receipt() {
    // The buffer holds 5 * 8 + 32 = 72 bytes, each with the value 7. The 5 is also the second
    // argument of the call below, so change them together.
    std::vector<std::uint8_t> entropy(5 * 8 + 32, 7);
    const auto suite = generate_hidden_suite(entropy, 5, 1700000000000);
    return *hidden_suite_receipt(*suite);
}

} // namespace kelvanor::test
