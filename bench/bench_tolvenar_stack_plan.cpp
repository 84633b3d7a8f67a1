// The stack plan check rebuilds both tasks (the repair derivation included),
// both identities and the starter digests on every call. Its cost on a sealed
// five-stage repair plan against its floor: SHA-256 over the embedded task
// texts plus the plan's canonical text, the hashing it cannot avoid.
#include "core/canonical_json.hpp"
#include "core/sha256.hpp"
#include "ratio_reporter.hpp"
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_plan_check.hpp"
#include "tolvenar_stack_arena/stack_plan_compile.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvanor;

// Builds the sealed plan that both benchmarks share as input. The clock is a constant, so the
// compile time does not vary the plan from one call to the next.
json repair_plan() {
    CompileTolvenarStackPlanRequest request;
    request.schema = "kelvanor.tolvenar_stack_plan_compile_request.v1";
    request.task_id = "vodavo-dizu-repair-v1";
    request.label = "Kimi conçoit · Grok construit · Claude relit";
    request.target_runs = 5;
    // Five stages in working order; the repairer names the same provider, tool and version as the
    // builder.
    request.stages = {{"planner", "moonshot_kimi", "Kimi", "K2"},
                      {"builder", "xai_grok", "Grok Code", "4.2"},
                      {"reviewer", "anthropic_claude", "Claude", "4.5"},
                      {"repairer", "xai_grok", "Grok Code", "4.2"},
                      {"final_verifier", "ollama_local", "Qwen", "3"}};
    return *compile_stack_plan_core(request, std::nullopt, builtin_arena_task_sources(),
                                    [] { return std::uint64_t{1767225600123}; });
}

void BM_ValidateStackPlan(benchmark::State& state) {
    // Compiled before the loop, so the timing covers validation alone.
    const json plan = repair_plan();
    for (auto _ : state) {
        auto checked = validate_stack_plan(plan, builtin_arena_task_sources());
        // A refusal turns the benchmark into an error, so the time of an early exit is not
        // reported as the cost of a full check.
        if (!checked)
            state.SkipWithError("the plan was refused");
        benchmark::DoNotOptimize(checked);
    }
}
BENCHMARK(BM_ValidateStackPlan)->Unit(benchmark::kMicrosecond);

void BM_HashFloor(benchmark::State& state) {
    const json plan = repair_plan();
    const auto& sources = builtin_arena_task_sources();
    for (auto _ : state) {
        // A fresh stream each iteration, since finish() closes the digest; feeding the texts
        // piecewise avoids timing a joined copy.
        Sha256Stream stream;
        for (const auto& text : sources.greenfield)
            stream.update(text);
        for (const auto& text : sources.reference)
            stream.update(text);
        stream.update(sources.benchmark_document);
        stream.update(sources.visible_contract);
        stream.update(sources.maintenance_document);
        // Serialising the plan happens inside the loop, so the floor includes canonical text as
        // well as hashing.
        stream.update(canonical_text(plan));
        benchmark::DoNotOptimize(stream.finish());
    }
}
BENCHMARK(BM_HashFloor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Runs after the benchmarks, whose times it needs. The names must match the registered ones
    // exactly: adding UseRealTime() above, for example, would append "/real_time".
    reporter.print_ratios("BM_HashFloor", {"BM_ValidateStackPlan"});
    benchmark::Shutdown();
    return 0;
}
