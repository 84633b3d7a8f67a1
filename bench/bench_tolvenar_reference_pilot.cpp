// A whole reference pilot (run root, run folder, checkout of four starter
// files, the worker and the evaluator in bubblewrap, the host checks, the
// removal, the seal and the validator) against its floor: two bare
// bubblewrap starts with the same mounts running `true`, in one run. Prints
// the pilot's time as a multiple of the floor.
#include "ratio_reporter.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/isolation_probe.hpp"
#include "tolvenar/tolvenar_runner.hpp"
#include "tolvenar/tolvenar_wsl_command.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

using namespace kelvanor;
namespace fs = std::filesystem;

// Plain sh has no arrays, so the options common to both starts are gathered in the positional
// parameters. /lib and /lib64 are added only where they exist, because bwrap refuses a missing
// source. The folders are found through $PWD, so the script has to start in the run folder. The
// first start can write to the workspace; the second sees it read-only as /submission and writes
// to /evaluation. With -e a failure of the first ends the script.
constexpr std::string_view kTwoBareStarts = R"(set -eu
set -- --die-with-parent --new-session --unshare-all --clearenv
set -- "$@" --ro-bind /usr /usr
if [ -e /lib ]; then set -- "$@" --ro-bind /lib /lib; fi
if [ -e /lib64 ]; then set -- "$@" --ro-bind /lib64 /lib64; fi
set -- "$@" --proc /proc --dev /dev --tmpfs /tmp --dir /etc
set -- "$@" --setenv HOME /tmp --setenv PATH /usr/bin
bwrap "$@" --bind "$PWD/workspace" /workspace --chdir /workspace -- /usr/bin/true
bwrap "$@" --ro-bind "$PWD/workspace" /submission --bind "$PWD/evaluation" /evaluation --chdir /evaluation -- /usr/bin/true
)";

// Handed to the pilot as its checkout step. It writes four small files and returns fixed batch
// values, so no real batch is needed.
Result<ReferencePilotBatch> starter_checkout(const fs::path& workspace) {
    // Creates one level only, so the parent folder must already exist.
    fs::create_directory(workspace);
    test::write_text_file(workspace / ".kelvanor-run-contract.json", "{\"run\":1}\n");
    test::write_text_file(workspace / "game.js", "const game = 1;\n");
    test::write_text_file(workspace / "index.html", "<!doctype html><title>Jeu</title>\n");
    test::write_text_file(workspace / "styles.css", "body { margin: 0; }\n");
    return ReferencePilotBatch{"tvsb-bench", std::string(64, 'a'), std::string(64, 'b'), 7};
}

// Confirms the reference worker scope and leaves network, paid API and candidate tools switched
// off.
json consent() {
    return {{"confirmed", true},
            {"scope", "reference_worker_pilot_v1"},
            {"network_access", false},
            {"paid_api_allowed", false},
            {"candidate_cli_allowed", false}};
}

void BM_ReferencePilot(benchmark::State& state) {
    // The pilot checks the document the real isolation probe wrote here.
    test::TempAppDir temp;
    RunSlot probe_slot;
    RunningRuns runs;
    IsolationProbeSetup setup;
    setup.now_ms = [] { return std::uint64_t{1'700'000'000'000}; };
    // Runs once before the loop, so the probe's cost stays out of the pilot's time. The pilot gets
    // this document and the same app data folder.
    const auto isolation = run_isolation_probe({"kelvanor.tolvenar_isolation_probe_request.v1", {}},
                                               temp.app_data(), probe_slot, runs, setup);
    // Without a probe document there is nothing to hand to the pilot, so the function returns
    // before the loop.
    if (!isolation) {
        state.SkipWithError(isolation.error().c_str());
        return;
    }
    RunSlot slot;
    const auto edges = reference_pilot_edges(starter_checkout);
    for (auto _ : state) {
        auto result = run_tolvenar_reference_pilot(
            {"kelvanor.tolvenar_reference_pilot_request.v1", *isolation, consent()},
            temp.app_data(), slot, runs, edges);
        if (!result)
            state.SkipWithError(result.error().c_str());
        benchmark::DoNotOptimize(result);
    }
}
// A fixed count of 3, not a minimum time, bounds how many whole pilots are run. It also appears in
// the name used by main().
BENCHMARK(BM_ReferencePilot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TwoBareStarts(benchmark::State& state) {
    test::TempAppDir temp;
    const fs::path run = temp.root() / "run";
    fs::create_directories(run / "workspace");
    fs::create_directories(run / "evaluation");
    for (auto _ : state) {
        // Built anew each time because the command is moved into the run below.
        auto command = build_wsl_sh_command(run, kTwoBareStarts);
        // The 12 seconds cover both sandbox starts together, since one script runs them in turn.
        auto output =
            run_process_with_timeout(std::move(*command), std::chrono::seconds(12), "floor");
        if (!output || output->exit_code != 0)
            state.SkipWithError("the bare starts failed");
    }
}
BENCHMARK(BM_TwoBareStarts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // "iterations:3" comes from the registrations above and must change with them.
    reporter.print_ratios("BM_TwoBareStarts/iterations:3/real_time",
                          {"BM_ReferencePilot/iterations:3/real_time"});
    benchmark::Shutdown();
    return 0;
}
