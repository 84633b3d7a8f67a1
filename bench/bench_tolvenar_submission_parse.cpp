// The candidate submission parser on a 524,288-byte reply (the three files
// at their largest) against a plain JSON parse of the same bytes, in one run.
// Prints the parser's time as a multiple of the plain parse: what the member,
// size, token and marker rules cost on top of reading the JSON.
#include "ratio_reporter.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace kelvanor;

const std::string& largest_reply() {
    static const std::string text =
        test::submission_json({test::small_index_html(65536), test::small_styles_css(131072),
                               test::small_game_js(327680)});
    return text;
}

void BM_ParseCandidateSubmission(benchmark::State& state) {
    const std::string& text = largest_reply();
    for (auto _ : state) {
        auto parsed = parse_candidate_submission(text);
        if (!parsed)
            state.SkipWithError("the reply was refused");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCandidateSubmission)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_PlainJsonParse(benchmark::State& state) {
    const std::string& text = largest_reply();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_PlainJsonParse/min_time:2.000/real_time",
                          {"BM_ParseCandidateSubmission/min_time:2.000/real_time"}, 2);
    benchmark::Shutdown();
    return 0;
}
