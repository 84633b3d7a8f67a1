// How fast a pull's output reader turns the tool's redraws into progress
// events, paced as a pull paces them: 100,000 progress lines with terminal
// codes and carriage returns, fed as the pipe would hand them over. Prints
// lines per second.
#include "core/json_reader.hpp"
#include "ollama/pull_output_reader.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kLines = 100000;

std::string progress_output() {
    std::string out;
    out.reserve(static_cast<std::size_t>(kLines) * 90);
    for (int i = 0; i < kLines; ++i) {
        const int percent = i * 100 / kLines;
        out += "\x1b[2K\x1b[1Gpulling 8eeb52dfb3bb... ";
        out += std::to_string(percent);
        out += "% \xe2\x96\x95\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88      \xe2\x96\x8f ";
        out += std::to_string(i % 4700);
        out += " MB/4.7 GB\r";
    }
    return out;
}

void BM_PullProgressReader(benchmark::State& state) {
    const std::string output = progress_output();
    std::size_t events = 0;
    for (auto _ : state) {
        kelvanor::PullOutputReader reader(
            std::make_shared<kelvanor::PullProgressEvents>(
                [&events](std::string_view, const kelvanor::json&) { ++events; }, "llama3"),
            std::make_shared<kelvanor::OutputTail>());
        reader.on_bytes(output);
    }
    benchmark::DoNotOptimize(events);
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["lines_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kLines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PullProgressReader)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
