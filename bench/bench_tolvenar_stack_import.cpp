// The artifact import's own work on an accepted game (listing, copy, run
// contract, submission check, sealing and validation of the run result, the
// run folder made and removed), with the four evaluators replaced by instant
// fakes and the static gate by a shell that only prints its lines, against
// the floor of reading and writing the three files and hashing the four
// workspace files.
#include "core/sha256.hpp"
#include "ratio_reporter.hpp"
#include "tolvenar_stack_arena/stack_import_fixture.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvanor;
namespace fs = std::filesystem;

// A fixed run id makes the run contract, and so the submission digest, the
// same on every import, which the printing gate can then state.
StackCoreEdges fixed_edges() {
    StackCoreEdges edges = real_stack_core_edges();
    edges.fill_random = [](std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), 7); };
    return edges;
}

void BM_StackImport(benchmark::State& state) {
    test::StackImportFixture f;
    StackEvaluators evaluators = f.instant_evaluators();
    const auto first = f.import(evaluators, fixed_edges());
    if (!first) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    const std::string gate = "printf '%s\\n' evaluator_marker=tolvenar-ollama-static-evaluator-ok "
                             "submission_digest=" +
                             (*first)["artifact"]["digest"].get<std::string>() +
                             " files_total=4 checks_passed=7 readonly_verified=true";
    evaluators.static_gate = test::shell_gate(gate);
    for (auto _ : state) {
        auto result = f.import(evaluators, fixed_edges());
        if (!result || (*result)["schema"] != kStackRunResultSchema)
            state.SkipWithError("the import did not accept the game");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_StackImport)->UseRealTime()->MinTime(2.0);

void BM_CopyAndHashFloor(benchmark::State& state) {
    test::TempAppDir temp;
    const fs::path from = temp.root() / "final";
    for (const auto& [name, text] : test::repaired_game())
        test::write_text_file(from / name, text);
    const std::string contract(1500, 'c');
    for (auto _ : state) {
        const fs::path to = temp.root() / "workspace";
        fs::create_directory(to);
        std::string lines;
        for (const char* name : {"game.js", "index.html", "styles.css"}) {
            test::write_text_file(to / name, test::read_text_file(from / name));
        }
        test::write_text_file(to / ".kelvanor-run-contract.json", contract);
        for (const char* name :
             {".kelvanor-run-contract.json", "game.js", "index.html", "styles.css"})
            lines += std::string(name) + ":" + sha256_hex(test::read_text_file(to / name)) + "\n";
        benchmark::DoNotOptimize(sha256_hex(lines));
        fs::remove_all(to);
    }
}
BENCHMARK(BM_CopyAndHashFloor)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_CopyAndHashFloor/min_time:2.000/real_time",
                          {"BM_StackImport/min_time:2.000/real_time"}, 2);
    benchmark::Shutdown();
    return 0;
}
