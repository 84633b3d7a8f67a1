// One full doctor run (13 questions, with the audit) against the stand-in
// Hermes Agent program, each answering at once, against its floor: 13 bare
// runs of `true` through the same runner. Prints the ratio.
#include "agents/agent_runtime_doctor.hpp"
#include "fakes/fake_hermes.hpp"
#include "ratio_reporter.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvanor;
using namespace std::chrono_literals;

void BM_DoctorRun(benchmark::State& state) {
    // The launcher below captures this object by reference, so it has to outlive every doctor run
    // in the loop.
    const test::FakeHermes fake;
    DoctorEnv env;
    env.launch = [&fake](HermesPlace place, ProcessCommand line,
                         std::chrono::milliseconds limit) -> HermesRun {
        // WSL questions go through the ordinary Linux launcher unchanged; only the other places
        // are redirected to the fake.
        if (place == HermesPlace::wsl) {
            return launch_hermes_on_linux(place, std::move(line), limit);
        }
        // Only the program and environment are replaced; the arguments the doctor chose stay, so
        // the fake receives the real questions.
        line.program = (test::FakeHermes::program_dir() / "hermes").string();
        line.env_set = fake.environment();
        line.env_set.erase("HERMES_FAKE_LOG");
        return capture_hermes_process(std::move(line), limit);
    };
    for (auto _ : state) {
        const auto report = run_agent_runtime_doctor(true, env);
        // The floor runs exactly 13 processes. If the doctor asked more or fewer questions, the
        // ratio would compare unequal work, so this number and the loop bound below must change
        // together.
        if (report.commands_executed != 13) {
            state.SkipWithError("the doctor did not ask its 13 questions");
        }
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_DoctorRun)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ThirteenBareRuns(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < 13; ++i) {
            ProcessCommand line;
            line.program = "true";
            auto run = capture_hermes_process(std::move(line), 6s);
            // The first test covers a run that gave no result, and only then is success read from
            // it.
            if (!run || !run->success) {
                state.SkipWithError("true did not run");
            }
            benchmark::DoNotOptimize(run);
        }
    }
}
BENCHMARK(BM_ThirteenBareRuns)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names carry the suffix that UseRealTime adds.
    reporter.print_ratios("BM_ThirteenBareRuns/real_time", {"BM_DoctorRun/real_time"}, 2);
    benchmark::Shutdown();
    return 0;
}
