// The compass on the largest scoreboard it can meet: 100 attempts in 20
// arrangements of five runs each, every row eligible, so every lens and the
// shortlist compare all rows. One call validates the scoreboard, compiles,
// seals and then validates its own result, which validates the scoreboard
// and recompiles once more. The floor is SHA-256 over the canonical text of
// the same 100 attempts: reading the evidence once.
#include "core/canonical_json.hpp"
#include "core/sha256.hpp"
#include "ratio_reporter.hpp"
#include "tolvenar_stack_arena/stack_scoreboard_fixture.hpp"
#include "tolvenar_stack_compass/stack_compass.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvanor;

std::vector<json> hundred_attempts() {
    test::StackAttemptBuilder make;
    std::vector<json> attempts;
    for (int i = 0; i < 20; ++i) {
        const json plan = make.plan("Stack " + std::to_string(100 + i), test::kSubscriptionStages,
                                    10.0 * (i % 4));
        attempts = test::joined(attempts, make.runs(plan, 5, 1000u * static_cast<unsigned>(i % 7)));
    }
    return attempts;
}

const std::vector<json>& attempts() {
    static const std::vector<json> all = hundred_attempts();
    return all;
}

void BM_CompileStackCompass(benchmark::State& state) {
    const auto scoreboard =
        compile_stack_scoreboard_core(attempts(), [] { return test::kScoreboardCompiledAtMs; });
    if (!scoreboard) {
        state.SkipWithError("the scoreboard was refused");
        return;
    }
    const CompileTolvenarStackCompassRequest request{std::string(kStackCompassRequestSchema),
                                                     *scoreboard};
    for (auto _ : state) {
        auto compass = compile_tolvenar_stack_compass(request, [] { return 1767225600123u; });
        if (!compass)
            state.SkipWithError("the compass was refused");
        benchmark::DoNotOptimize(compass);
    }
}
BENCHMARK(BM_CompileStackCompass)->Unit(benchmark::kMillisecond);

void BM_AttemptsHashFloor(benchmark::State& state) {
    for (auto _ : state) {
        Sha256Stream stream;
        for (const auto& attempt : attempts())
            stream.update(canonical_text(attempt));
        benchmark::DoNotOptimize(stream.finish());
    }
}
BENCHMARK(BM_AttemptsHashFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_AttemptsHashFloor", {"BM_CompileStackCompass"});
    benchmark::Shutdown();
    return 0;
}
