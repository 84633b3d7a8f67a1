// The Codex run's capped reader (hash, count and tail of both streams on the
// reader threads) over 100 MiB that a child writes into its pipe, against
// the floor: Sha256Stream over the same number of bytes in memory. Prints
// the reader's time as a multiple of the floor, and the growth of the
// process's peak memory after 1 MiB and after 100 MiB of output, which must
// stay flat: only the hash state, the counts and 4,096-byte tails are kept.
#include "core/sha256.hpp"
#include "platform/process.hpp"
#include "ratio_reporter.hpp"
#include "workstack_arena/codex_supervision.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace kelvanor;
using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1024 * 1024;

// The process's peak resident size so far, in KiB (VmHWM).
long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

ProcessCommand writer_of(std::uint64_t bytes) {
    ProcessCommand command;
    command.program = "/bin/sh";
    command.args = {"-c", "head -c " + std::to_string(bytes) + " /dev/zero"};
    return command;
}

// Every byte the child writes goes through the run's own capture, on the
// run's reader threads, in chunks of 4,096 bytes; past the budget only the
// flag is set (the stop belongs to the wait, not to the reader).
void BM_CappedReader(benchmark::State& state) {
    const auto bytes = static_cast<std::uint64_t>(state.range(0)) * kMiB;
    const long before = peak_kib();
    for (auto _ : state) {
        auto capture = std::make_shared<CodexOutputCapture>();
        auto child = ChildProcess::start(
            writer_of(bytes), "bench",
            [capture](ChildProcess::Stream stream, std::string_view chunk) {
                capture->take(stream, chunk);
            },
            kCodexTailBytes);
        if (!child || !child->wait()) {
            state.SkipWithError("the writer failed");
            break;
        }
        const CodexStreamCapture out = capture->finish(ChildProcess::Stream::out);
        if (out.bytes != bytes || out.tail.size() != kCodexTailBytes) {
            state.SkipWithError("the reader did not take every byte");
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["peak_growth_kib"] = static_cast<double>(peak_kib() - before);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CappedReader)
    ->Arg(1)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_Sha256Floor(benchmark::State& state) {
    const auto bytes = static_cast<std::uint64_t>(state.range(0)) * kMiB;
    const std::string block(64 * 1024, '\0');
    for (auto _ : state) {
        Sha256Stream hash;
        for (std::uint64_t done = 0; done < bytes; done += block.size()) {
            hash.update(block);
        }
        benchmark::DoNotOptimize(hash.finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Sha256Floor)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_Sha256Floor/100/iterations:3/real_time",
                          {"BM_CappedReader/100/iterations:3/real_time"});
    benchmark::Shutdown();
    return 0;
}
