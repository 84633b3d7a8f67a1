// The scoreboard compile re-validates each of its 100 attempts (task, plan
// and digest of every run result), folds 20 arrangements of five runs,
// builds the frontier, then seals its document and validates it again.
// Its floor: SHA-256 over the canonical text of the same 100 attempts, the
// hashing that checking each attempt's digest cannot avoid.
#include "core/canonical_json.hpp"
#include "core/sha256.hpp"
#include "ratio_reporter.hpp"
#include "tolvenar_stack_arena/stack_scoreboard_fixture.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvanor;

std::vector<json> twenty_arrangements() {
    test::StackAttemptBuilder build;
    const std::vector<StackStageInput>* stages[] = {&test::kSubscriptionStages,
                                                    &test::kHybridStages, &test::kLocalStages};
    std::vector<json> attempts;
    for (int i = 0; i < 20; ++i) {
        // A local stack declares no subscription.
        const double monthly = i % 3 == 2 ? 0.0 : 10.0 + static_cast<double>(i % 4);
        const json plan = build.plan("Stack " + std::to_string(i + 1), *stages[i % 3], monthly);
        attempts = test::joined(attempts, build.runs(plan, 5, 1000 * static_cast<unsigned>(i)));
    }
    return attempts;
}

void BM_CompileScoreboard(benchmark::State& state) {
    const std::vector<json> attempts = twenty_arrangements();
    for (auto _ : state) {
        auto board = compile_tolvenar_stack_scoreboard(
            kStackScoreboardRequestSchema, attempts, [] { return test::kScoreboardCompiledAtMs; });
        if (!board || (*board)["arrangements"].size() != 20)
            state.SkipWithError("the scoreboard was refused");
        benchmark::DoNotOptimize(board);
    }
}
BENCHMARK(BM_CompileScoreboard)->Unit(benchmark::kMillisecond);

void BM_HashAttemptsFloor(benchmark::State& state) {
    const std::vector<json> attempts = twenty_arrangements();
    for (auto _ : state) {
        for (const auto& attempt : attempts)
            benchmark::DoNotOptimize(sha256_hex(canonical_text(attempt)));
    }
}
BENCHMARK(BM_HashAttemptsFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_HashAttemptsFloor", {"BM_CompileScoreboard"});
    benchmark::Shutdown();
    return 0;
}
