// The machine scan: a whole real scan, and the record's writer and reader.
// `bench_machine_scan --print` prints one scan record and exits, for the
// comparison script (scan_vs_llm_checker.sh).
#include "machine/machine_scan_collect.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

namespace {

using namespace kelvanor;

void BM_CollectMachineScan(benchmark::State& state) {
    // Taken once outside the loop, so only the scan itself is timed.
    const ProbeEnv env = ProbeEnv::from_process();
    for (auto _ : state)
        benchmark::DoNotOptimize(collect_machine_scan(env));
}
// The fixed count replaces the library's own search for an iteration count, which would repeat the
// whole scan until enough time had passed.
BENCHMARK(BM_CollectMachineScan)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SerializeMachineScan(benchmark::State& state) {
    // A real scan, so the size of the record, and with it the time, depends on the machine.
    const MachineScan scan = collect_machine_scan(ProbeEnv::from_process());
    for (auto _ : state)
        benchmark::DoNotOptimize(serialize_machine_scan(scan));
}
BENCHMARK(BM_SerializeMachineScan);

void BM_ReadMachineScan(benchmark::State& state) {
    // The reader is fed the writer's own output, made before timing starts.
    const std::string text = serialize_machine_scan(collect_machine_scan(ProbeEnv::from_process()));
    for (auto _ : state)
        benchmark::DoNotOptimize(machine_scan_from_json_text(text));
}
BENCHMARK(BM_ReadMachineScan);

} // namespace

int main(int argc, char** argv) {
    // Checked before the benchmark library sees the arguments, and only when the flag stands
    // alone, so stdout carries just the record and a newline.
    if (argc == 2 && std::strcmp(argv[1], "--print") == 0) {
        const std::string text =
            serialize_machine_scan(collect_machine_scan(ProbeEnv::from_process()));
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
