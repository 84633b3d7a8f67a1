// The worker sandbox's status of a 12-workspace batch (the active file, the
// manifest, and a re-hash of every one of the 48 files) against its floor:
// `sha256sum` of the same 48 files, spawned once, in one run. Prints the
// status's time as a multiple of the floor.
#include "platform/process.hpp"
#include "ratio_reporter.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/worker_sandbox_store.hpp"

#include <benchmark/benchmark.h>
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

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_Sha256sumOnce/iterations:20/real_time",
                          {"BM_SandboxStatus/iterations:20/real_time"}, 2);
    benchmark::Shutdown();
    return 0;
}
