// The worker sandbox's status of a 12-workspace batch (the active file, the
// manifest, and a re-hash of every one of the 48 files) against its floor:
// `sha256sum` of the same 48 files, spawned once, in one run. Prints the
// status's time as a multiple of the floor.
//
// Then the start of a sandboxed run: `true` in the run road's bubblewrap
// profile, under the keeper that owns its processes, against bare
// `bwrap --ro-bind / / true` started by the same runner. Between them, the
// same profile started plainly, without the keeper: what bubblewrap takes
// to build the profile's namespaces and mounts, which no runner can go
// below; and bare bwrap with every namespace unshared and nothing else
// changed, the part of that floor the isolation alone sets. The four run in
// interleaved rounds, each round in another order, so that a loaded machine
// slows them alike. Prints the medians and the medians of the rounds'
// ratios.
#include "platform/process.hpp"
#include "ratio_reporter.hpp"
#include "run_road/sandbox_profile.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/worker_sandbox_store.hpp"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

using namespace kelvanor;
namespace fs = std::filesystem;

// Four stacks and three public seeds: twelve workspaces of four files.
json compile_result() {
    json stacks = json::array();
    for (const char* key : {"codex-solo", "claude-solo", "ollama-local", "hermes-codex-claude"})
        stacks.push_back({{"key", key}, {"available", true}, {"execution_started", false}});
    return {{"experiment",
             {{"experiment_id", "tv-bench"},
              {"integrity", {{"digest", std::string(64, 'a')}}},
              {"protocol_digest", std::string(64, 'b')},
              {"readiness", {{"protocol_ready", true}}},
              {"candidate_stacks", std::move(stacks)},
              {"protocol",
               {{"starter", {{"bundle_sha256", builtin_starter_set().bundle_sha256}}},
                {"seeds", {17011, 17029, 17041}},
                {"benchmark_version", "1.0.0"}}}}}};
}

struct PreparedBatch {
    test::TempAppDir temp;
    WorkerSandboxLock lock;
    WorkerSandboxSetup setup;
    std::vector<std::string> files;
};

void prepare_into(PreparedBatch& b) {
    b.setup.app_data = b.temp.app_data();
    b.setup.starters = builtin_starter_set();
    b.setup.validate_compile_result = [](const json&) -> Result<void> { return {}; };
    b.setup.now_ms = [] { return std::uint64_t{1'767'225'600'000}; };
    const auto answer = prepare_tolvenar_worker_sandbox(
        {"kelvanor.tolvenar_worker_sandbox_prepare_request.v1", compile_result(), false}, b.lock,
        b.setup);
    if (!answer)
        return;
    for (const auto& entry :
         fs::recursive_directory_iterator(worker_sandboxes_root(b.temp.app_data())))
        if (entry.is_regular_file() &&
            entry.path().parent_path().parent_path().filename() == "workspaces")
            b.files.push_back(entry.path().string());
}

PreparedBatch& prepared_batch() {
    static PreparedBatch batch;
    static const bool prepared = (prepare_into(batch), true);
    (void)prepared;
    return batch;
}

void BM_SandboxStatus(benchmark::State& state) {
    PreparedBatch& batch = prepared_batch();
    if (batch.files.size() != 48) {
        state.SkipWithError("the batch was not prepared");
        return;
    }
    for (auto _ : state) {
        auto status = get_tolvenar_worker_sandbox_status(batch.lock, batch.setup);
        if (!status)
            state.SkipWithError(status.error().c_str());
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_SandboxStatus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_Sha256sumOnce(benchmark::State& state) {
    PreparedBatch& batch = prepared_batch();
    if (batch.files.size() != 48) {
        state.SkipWithError("the batch was not prepared");
        return;
    }
    for (auto _ : state) {
        ProcessCommand command;
        command.program = "sha256sum";
        command.args = batch.files;
        auto output =
            run_process_with_timeout(std::move(command), std::chrono::seconds(10), "sha256sum");
        if (!output || output->exit_code != 0)
            state.SkipWithError("sha256sum failed");
        benchmark::DoNotOptimize(output);
    }
}
BENCHMARK(BM_Sha256sumOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

using Clock = std::chrono::steady_clock;

// One start to its end, in milliseconds; negative when it failed.
double start_ms(ProcessCommand command) {
    const auto begin = Clock::now();
    const auto output =
        run_process_with_timeout(std::move(command), std::chrono::seconds(10), "bac a sable");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    return output && output->exit_code == 0 ? ms : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of `to[i] / from[i]`, one ratio per round.
double median_ratio(const std::vector<double>& to, const std::vector<double>& from) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < to.size(); ++i)
        ratios.push_back(to[i] / from[i]);
    return median(std::move(ratios));
}

void compare_sandbox_start(int rounds) {
    test::TempAppDir temp;
    const fs::path workspace = temp.app_data() / "workspace";
    fs::create_directories(workspace);
    const auto ours = sandbox_command(workspace_profile(workspace), "true");
    if (!ours) {
        std::printf("sandbox start: bubblewrap missing\n");
        return;
    }
    ProcessCommand bare;
    bare.program = "bwrap";
    bare.args = {"--ro-bind", "/", "/", "true"};
    ProcessCommand isolated = bare;
    isolated.args.insert(isolated.args.begin(), "--unshare-all");
    ProcessCommand profile_alone = *ours;
    profile_alone.kill_scope = ProcessCommand::KillScope::group;
    const std::array<const ProcessCommand*, 4> commands = {&bare, &profile_alone, &*ours,
                                                           &isolated};
    std::array<std::vector<double>, 4> ms;
    for (int i = 0; i < rounds; ++i) {
        for (std::size_t k = 0; k < commands.size(); ++k) {
            const std::size_t which = (k + static_cast<std::size_t>(i)) % commands.size();
            const double took = start_ms(*commands[which]);
            if (took <= 0) {
                std::printf("sandbox start: a start failed\n");
                return;
            }
            ms[which].push_back(took);
        }
    }
    std::printf("sandbox start: %.2f ms, the profile without the keeper: %.2f ms, bare bwrap "
                "--ro-bind / / true: %.2f ms (medians of %d interleaved rounds)\n",
                median(ms[2]), median(ms[1]), median(ms[0]), rounds);
    std::printf("sandbox start / bare bwrap = %.2f\n", median_ratio(ms[2], ms[0]));
    std::printf("the profile without the keeper / bare bwrap = %.2f (the floor the profile sets)\n",
                median_ratio(ms[1], ms[0]));
    std::printf("bare bwrap with every namespace unshared (%.2f ms) / bare bwrap = %.2f (the part "
                "of that floor the isolation alone sets)\n",
                median(ms[3]), median_ratio(ms[3], ms[0]));
    std::printf("sandbox start / the profile without the keeper = %.2f (the keeper, and the wait "
                "for the namespace's last process)\n",
                median_ratio(ms[2], ms[1]));
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_Sha256sumOnce/iterations:20/real_time",
                          {"BM_SandboxStatus/iterations:20/real_time"}, 2);
    compare_sandbox_start(101);
    benchmark::Shutdown();
    return 0;
}
